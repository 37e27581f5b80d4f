/*
 * An event filter installed on a menu turns a plain or Alt-held letter or digit key into choosing
 * an item. If no visible item claims that letter with its own "&" mnemonic, the first visible,
 * enabled item without a mnemonic whose text starts with it is made active, and a Return key press
 * is sent to the menu. Every other key passes through to the menu unchanged. The filter is a child
 * of the menu, so it is deleted along with the menu.
 */
#include "gui/menu_letters.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>

namespace tessaly {
namespace {

// True when a visible item's "&" mnemonic is this letter. The filter then steps aside so Qt's own
// mnemonic handling runs. The comparison uses the Alt+letter form because that is what
// QKeySequence::mnemonic returns.
bool claimed_by_mnemonic(const QMenu& menu, const QString& letter) {
    for (const QAction* action : menu.actions()) {
        if (!action->isVisible() || action->isSeparator()) continue;
        const QKeySequence mnemonic = QKeySequence::mnemonic(action->text());
        if (!mnemonic.isEmpty() && mnemonic == QKeySequence(QStringLiteral("Alt+") + letter)) return true;
    }
    return false;
}

QAction* first_with_letter(const QMenu& menu, const QString& letter) {
    for (QAction* action : menu.actions()) {
        if (!action->isVisible() || !action->isEnabled() || action->isSeparator()) continue;
        // Only an item without an underlined letter of its own answers to its first letter.
        if (!QKeySequence::mnemonic(action->text()).isEmpty()) continue;
        if (action->text().startsWith(letter, Qt::CaseInsensitive)) return action;
    }
    return nullptr;
}

class FirstLetterFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (!menu || event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Shift and keypad are masked off, so "h", "H" and Alt+H all qualify. Ctrl or Meta held
        // with any key lets the key pass on.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if (modifiers != Qt::NoModifier && modifiers != Qt::AltModifier) return false;
        const QString text = key->text();
        if (text.size() != 1 || !text.front().isLetterOrNumber()) return false;
        // Uppercased to match the Alt+ sequence that mnemonic() yields; the prefix test below
        // ignores case anyway.
        const QString letter = text.toUpper();
        if (claimed_by_mnemonic(*menu, letter)) return false;
        QAction* action = first_with_letter(*menu, letter);
        if (!action) return false;
        // The menu's own Return runs the item: it closes the menus and triggers it, as a
        // mnemonic would.
        menu->setActiveAction(action);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(menu, &enter);
        return true;
    }
};

}  // namespace

void answer_first_letters(QMenu& menu) {
    auto* filter = new FirstLetterFilter(&menu);
    menu.installEventFilter(filter);
}

}  // namespace tessaly
