// Menu items without an underlined letter still answer to the keyboard: with the menu open,
// a letter that no item claims with "&" chooses the first enabled item without an underlined
// letter whose text starts with it, as desktop menus have always done. So an item whose text
// has no mnemonic of its own ("Help") is reached by Alt+H, H like every other command.
#pragma once

class QMenu;

namespace tessaly {

// Makes `menu` answer to first letters.
void answer_first_letters(QMenu& menu);

}  // namespace tessaly
