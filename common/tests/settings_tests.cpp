/*
 * Tests the Settings functions, which open one application's key in a text store file, read and
 * write typed values there, and close it. The tests also use the RegistryKey interface over the
 * same file. Each test points the store and log environment variables into its own temporary
 * folder, so the store text and the log can be read directly. They cover the key chain an open
 * creates, type checks on reads, the buffer-size rules of string reads, fatal errors on misuse,
 * two processes writing at once, and setting a damaged store aside.
 */
#include "common/settings.h"

#include "common/error.h"
#include "common/registry.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace {

// This is the key that SettingsOpen("Kelvane2") uses, as the expected store text in the first test
// shows.
const char* const kKelvaneKey = "HKEY_CURRENT_USER\\Software\\Velmar Games\\Kelvane2\\1";

// Every test has its own store and log folder.
class SettingsTest : public ::testing::Test {
protected:
    // The path is built from folder_ alone, so it can be used before the store file or its folder
    // exists.
    std::filesystem::path StoreFile() const { return folder_ / "config" / "registry.reg"; }
    std::string StoreText() const { return ReadFileText(StoreFile()); }
    std::string LogText() const { return ReadFileText(folder_ / "logs" / "dbg.txt"); }

    // Runs a call that must fail fatally; returns the standard error it printed.
    template <typename Call>
    std::string ExpectFatal(Call call)
    {
        // EXPECT_THROW catches the exception, so GetCapturedStderr always runs and the capture
        // ends before the next test.
        testing::internal::CaptureStderr();
        EXPECT_THROW(call(), ErrorException);
        return testing::internal::GetCapturedStderr();
    }

    TempFolder folder_;
    // Members are initialised in declaration order, so folder_ exists before StoreFile() is called
    // here. They are destroyed in reverse, so the variables are restored before the folder is
    // removed.
    ScopedEnv registry_{"VELMAR_REGISTRY", StoreFile().string()};
    ScopedEnv logs_{"VELMAR_LOG_DIR", (folder_ / "logs").string()};
};

TEST_F(SettingsTest, OpenCreatesTheWholeChainAndMissingValuesReadFalse)
{
    SettingsOpen("Kelvane2");
    // A missing value leaves both the buffer and the size untouched, so size stays 260.
    char path[260] = "untouched";
    std::uint32_t size = sizeof path;
    EXPECT_FALSE(SettingsReadString("ExtractPath", path, size));
    EXPECT_EQ(size, sizeof path);
    SettingsClose();

    // Closing writes the opened key and all its ancestors to the store even though no value was
    // written.
    EXPECT_EQ(StoreText(),
              "Windows Registry Editor Version 5.00\n\n"
              "[HKEY_CURRENT_USER\\Software]\n\n"
              "[HKEY_CURRENT_USER\\Software\\Velmar Games]\n\n"
              "[HKEY_CURRENT_USER\\Software\\Velmar Games\\Kelvane2]\n\n"
              "[HKEY_CURRENT_USER\\Software\\Velmar Games\\Kelvane2\\1]\n\n");
}

TEST_F(SettingsTest, ValuesKeepTheirTypeAndAWrongTypeReadsAsMissing)
{
    const std::uint8_t lod[4] = {0x00, 0x00, 0x80, 0xbf};
    SettingsOpen("Dravex");
    // ExtractPath is stored as binary, so the string read below must fail. The 5 bytes are the
    // four characters of C:\x plus the zero.
    SettingsWriteBinary("ExtractPath", "C:\\x", 5);
    SettingsWriteBinary("AutoLOD1", lod, sizeof lod);
    SettingsWriteString("Name", "text");
    SettingsClose();
    std::string error;
    // The dword is written through the general interface between two sessions, so the second
    // SettingsOpen has to read the file again to see it.
    ASSERT_TRUE(RegistryKey::Open("HKEY_CURRENT_USER\\Software\\Velmar Games\\Dravex\\1")
                    ->WriteDword("AutoLOD2", 4, error))
        << error;

    SettingsOpen("Dravex");
    char text[64];
    std::uint32_t size = sizeof text;
    EXPECT_FALSE(SettingsReadString("ExtractPath", text, size));
    float number = 0;
    size = sizeof number;
    // A dword does not read as binary: the stored type must match exactly.
    EXPECT_FALSE(SettingsReadBinary("AutoLOD2", &number, size));
    EXPECT_FALSE(SettingsReadBinary("Name"));
    // size goes in as the room available (4) and comes back as the number of bytes stored.
    ASSERT_TRUE(SettingsReadBinary("AutoLOD1", &number, size));
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(number, -1.0f);
    // The value name matches ignoring case.
    EXPECT_EQ(SettingsReadString("name"), "text");
    SettingsClose();
}

TEST_F(SettingsTest, TextIsStoredWithItsTerminatingZero)
{
    SettingsOpen("Kelvane2");
    // The empty string is stored as its zero byte alone, so the read below reports size 1.
    SettingsWriteString("ExtractPath", "");
    char path[260] = "junk";
    std::uint32_t size = sizeof path;
    ASSERT_TRUE(SettingsReadString("ExtractPath", path, size));
    EXPECT_EQ(size, 1u);
    EXPECT_STREQ(path, "");

    SettingsWriteString("ExtractPath", "C:\\games\\out");
    char small[4] = "abc";
    size = sizeof small;
    // C:\games\out is 12 characters, so it needs 13 bytes. A 4-byte buffer fails, size reports the
    // 13 needed, and the buffer keeps its old contents.
    EXPECT_FALSE(SettingsReadString("ExtractPath", small, size)) << "does not fit";
    EXPECT_EQ(size, 13u);
    EXPECT_STREQ(small, "abc");
    size = 0;
    // A null buffer with size 0 succeeds and only reports the size needed.
    EXPECT_TRUE(SettingsReadString("ExtractPath", nullptr, size));
    EXPECT_EQ(size, 13u);
    // Each text contains characters the store's syntax uses, and must come back unchanged through
    // the file's escaping.
    for (const char* awkward : {"\\\\server\\share\\", "say \"hi\"", "two\nlines\r\n", "[HKEY_X]\n\"a\"=-"}) {
        SettingsWriteString("Awkward", awkward);
        EXPECT_EQ(SettingsReadString("Awkward"), awkward);
    }
    SettingsClose();
    // In the file each backslash is doubled.
    EXPECT_NE(StoreText().find("\"ExtractPath\"=\"C:\\\\games\\\\out\"\n"), std::string::npos);
}

// Another tool may store a text without its final zero; the buffer read must still hand back a
// terminated text, or say how much room it needs.
TEST_F(SettingsTest, StoredTextWithoutItsZeroComesBackTerminated)
{
    struct Case {
        const char* stored;
        std::uint32_t capacity;
        bool read;
        std::uint32_t size;
        const char* text;  // the buffer afterwards
    } cases[] = {
        {"hex(1):41,42", 8, true, 3, "AB"},
        {"hex(1):41,42", 3, true, 3, "AB"},
        {"hex(1):41,42", 2, false, 3, "##"},
        {"hex(1):", 8, true, 1, ""},
        {"hex(1):", 0, false, 1, ""},
        {"hex(1):41,42,00", 3, true, 3, "AB"},
    };
    // The cases trace the rules. 41,42 has no final zero, so it needs 3 bytes: capacity 3 fits
    // with an added zero, and capacity 2 fails with the buffer untouched. Empty data needs 1 byte.
    // 41,42,00 already ends in zero, so it still needs 3, not 4.
    std::filesystem::create_directories(StoreFile().parent_path());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " into " + std::to_string(c.capacity));
        // The store file is rewritten for each case while no store is open, and hex(1) stores
        // string-typed data as raw bytes without any added zero.
        WriteFileText(StoreFile(), std::string("Windows Registry Editor Version 5.00\n\n[") + kKelvaneKey +
                                       "]\n\"ExtractPath\"=" + c.stored + "\n");
        SettingsOpen("Kelvane2");
        // The buffer is pre-filled with '#', so any bytes the read did not write stay visible.
        std::string buffer(8, '#');
        std::uint32_t size = c.capacity;
        EXPECT_EQ(SettingsReadString("ExtractPath", buffer.data(), size), c.read);
        EXPECT_EQ(size, c.size);
        // c_str stops at the first zero, so STREQ also checks that a terminator was written.
        if (c.read)
            EXPECT_STREQ(buffer.c_str(), c.text);
        else
            EXPECT_EQ(buffer.substr(0, c.capacity), c.text);
        size = 0;
        EXPECT_TRUE(SettingsReadString("ExtractPath", nullptr, size));
        EXPECT_EQ(size, c.size);
        SettingsClose();
    }
}

TEST_F(SettingsTest, MisuseAndUnwritableStoresAreFatal)
{
    {
        SCOPED_TRACE("write without an open store");
        // Writing before any open is fatal: ErrorException is thrown, stderr explains why, and the
        // log starts with the abort line, which rfind at position 0 checks.
        const std::string err = ExpectFatal([] { SettingsWriteString("ExtractPath", "x"); });
        EXPECT_NE(err.find("no store is open"), std::string::npos) << err;
        EXPECT_EQ(LogText().rfind("Abort at REG:", 0), 0u) << LogText();
    }
    {
        SCOPED_TRACE("close without an open store");
        ExpectFatal([] { SettingsClose(); });
    }
    {
        SCOPED_TRACE("store folder is a file");
        // A regular file named config sits where the store's folder has to go, so creating that
        // folder fails.
        std::filesystem::create_directories(folder_ / "blocked");
        WriteFileText(folder_ / "blocked" / "config", "a file");
        // This nested ScopedEnv overrides the fixture's store path for this block only.
        ScopedEnv blocked("VELMAR_REGISTRY", (folder_ / "blocked" / "config" / "registry.reg").string());
        const std::string err = ExpectFatal([] { SettingsOpen("Kelvane2"); });
        EXPECT_NE(err.find("cannot create its folder"), std::string::npos) << err;
    }
    {
        SCOPED_TRACE("application name with a separator");
        // A name containing backslashes is refused, so it cannot reach a different key through the
        // path.
        ExpectFatal([] { SettingsOpen("Kelvane2\\..\\Dravex"); });
    }
    const std::string log = LogText();
    std::size_t aborts = 0;
    for (std::size_t at = log.find("Abort at REG:"); at != std::string::npos;
         at = log.find("Abort at REG:", at + 1))
        ++aborts;
    // Four fatal calls, one per block, and the log keeps every abort line across the blocks.
    EXPECT_EQ(aborts, 4u);
    EXPECT_NE(log.find("Application Exception:\nAbort!\n\n"), std::string::npos);
}

// Two programs writing at once must not lose each other's values.
TEST_F(SettingsTest, TwoProcessesWritingAtOnceLoseNothing)
{
    constexpr int kWritesEach = 40;
    // Each child writes 40 names that the other never uses. If one process wrote back a stale copy
    // of the store, the other's values would vanish and the count below would fall short of 80.
    auto writer = [](const char* prefix) {
        SettingsOpen("Kelvane2");
        for (int i = 0; i < kWritesEach; ++i)
            SettingsWriteString((prefix + std::to_string(i)).c_str(), prefix);
        SettingsClose();
    };
    pid_t children[2];
    const char* prefixes[2] = {"first", "second"};
    for (int c = 0; c < 2; ++c) {
        // Children leave with _exit so they skip gtest teardown and do not flush buffers copied
        // from the parent. Exit code 2 marks a thrown exception.
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            try {
                writer(prefixes[c]);
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        // Both children are waited for, and each must have exited normally with status 0.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::optional<RegistryKey> key = RegistryKey::Open(kKelvaneKey);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->Values().size(), 2u * kWritesEach);
    for (const char* prefix : prefixes)
        for (int i = 0; i < kWritesEach; ++i)
            EXPECT_EQ(key->ReadString(prefix + std::to_string(i)), prefix) << prefix << i;
}

TEST_F(SettingsTest, ADamagedStoreIsSetAsideNotOverwritten)
{
    std::filesystem::create_directories(StoreFile().parent_path());
    const std::string damaged = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\n";
    WriteFileText(StoreFile(), damaged);

    testing::internal::CaptureStderr();
    // The open does not fail. It warns on stderr with the parser's message and the set-aside path,
    // then starts from an empty store.
    SettingsOpen("Kelvane2");
    const std::string err = testing::internal::GetCapturedStderr();
    SettingsWriteString("ExtractPath", "new");
    SettingsClose();

    EXPECT_NE(err.find("is damaged (line 3: a key line must end with ']')"), std::string::npos) << err;
    std::vector<std::filesystem::path> aside;
    // The damaged file is renamed with the registry.reg.damaged- prefix plus a suffix. Exactly one
    // such file must exist, holding the original bytes unchanged.
    for (const auto& entry : std::filesystem::directory_iterator(StoreFile().parent_path()))
        if (entry.path().filename().string().starts_with("registry.reg.damaged-"))
            aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadFileText(aside[0]), damaged);
    EXPECT_NE(err.find(aside[0].string()), std::string::npos);
    EXPECT_EQ(RegistryKey::Open(kKelvaneKey)->ReadString("ExtractPath"), "new");
}

// The general key interface, as the archive manager's recent list uses it beside the settings.
TEST_F(SettingsTest, OtherKeysLiveBesideTheSettings)
{
    const char* recent = "HKEY_CURRENT_USER\\Software\\Velmar Games\\Kelvane2\\Kelvane2\\Recent Document List";
    // Open does not create anything; it returns nothing when the key is missing.
    EXPECT_FALSE(RegistryKey::Open(recent));
    std::string error;
    const std::optional<RegistryKey> key = RegistryKey::Create(recent, error);
    ASSERT_TRUE(key) << error;
    ASSERT_TRUE(key->WriteDword("DocumentCount", 4, error)) << error;
    ASSERT_TRUE(key->WriteString("Document1", "C:\\cars\\a", error)) << error;
    ASSERT_TRUE(key->WriteString("Document2", "C:\\cars\\b", error)) << error;
    // Deleting matches names ignoring case, and deleting a value that does not exist still
    // succeeds.
    ASSERT_TRUE(key->DeleteValue("DOCUMENT1", error)) << error;
    ASSERT_TRUE(key->DeleteValue("Document9", error)) << "a missing value is no error";

    // A settings session in between must keep the other key and its values when it writes the
    // store.
    SettingsOpen("Kelvane2");
    SettingsWriteString("ExtractPath", "out");
    SettingsClose();

    const std::optional<RegistryKey> again = RegistryKey::Open(
        "hkey_current_user\\software\\velmar games\\kelvane2\\kelvane2\\recent document list");
    ASSERT_TRUE(again);
    // The path comes back in its stored spelling, not the spelling used to open it.
    EXPECT_EQ(again->path(), recent);
    EXPECT_EQ(again->ReadDword("DocumentCount"), 4u);
    // A dword does not read as a string.
    EXPECT_FALSE(again->ReadString("DocumentCount"));
    EXPECT_FALSE(again->ReadString("Document1"));
    const std::vector<RegistryValue> values = again->Values();
    ASSERT_EQ(values.size(), 2u);
    // Values keep their insertion order, so DocumentCount stays first and Document2 is second.
    EXPECT_EQ(values[1], (RegistryValue{"Document2", kRegSz, RegistryStringData("C:\\cars\\b")}));
    // A path with an empty component is refused.
    EXPECT_FALSE(RegistryKey::Create("HKEY_CURRENT_USER\\bad\\\\path", error));
}

}  // namespace
