/*
 * Tests where logs and the settings store are placed. Relative folders given in the environment
 * must resolve against the folder the process started in, not the current one. Without HOME, both
 * go to a per-user folder in the temporary folder. That folder is refused unless it is a real
 * folder owned by this user and not writable by group or others.
 */
#include "common/error.h"
#include "common/log_folder.h"
#include "common/registry.h"
#include "common/user_folders.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The program moves between folders; relative folders from the environment must not move
// with it.
TEST(StartFolderTest, RelativeFoldersAreTakenFromTheFolderAtStart)
{
    const fs::path start = fs::current_path();
    // The test relies on nothing having changed the current folder earlier in the process.
    ASSERT_EQ(StartFolder(), start) << "tests start where the program started";
    TempFolder base;
    // The path is relative to the start folder, so it points at base only when resolved from
    // there.
    const fs::path relative = fs::relative(base.path(), start);
    ASSERT_TRUE(relative.is_relative()) << relative;
    ScopedEnv log_dir("VELMAR_LOG_DIR", (relative / "logs").string());
    ScopedEnv store("VELMAR_REGISTRY", (relative / "config" / "registry.reg").string());

    TempFolder elsewhere;
    // After this change the relative paths would point inside elsewhere. The checks below require
    // the writes to land in base and elsewhere to stay empty.
    fs::current_path(elsewhere.path());
    Log("one\n");
    Log("two\n");
    std::string error;
    const bool created = RegistryKey::Create("HKEY_CURRENT_USER\\Software", error).has_value();
    const fs::path store_file = RegistryFilePath(error);
    // The folder is restored before the checks run.
    fs::current_path(start);

    EXPECT_TRUE(created) << error;
    EXPECT_EQ(ReadFileText(base / "logs" / "dbg.txt"), "one\ntwo\n");
    EXPECT_TRUE(fs::exists(base / "config" / "registry.reg"));
    // equivalent compares the files themselves, so the check holds however the returned path is
    // spelled.
    EXPECT_TRUE(fs::equivalent(store_file, base / "config" / "registry.reg"));
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

// Without HOME the files go to a folder in the temporary folder that only this user owns.
class PrivateTempTest : public ::testing::Test {
protected:
    // The folder name carries the effective user id, as PrivateTempFolder builds it.
    fs::path Private() const { return temp_ / ("velmar-games-" + std::to_string(::geteuid())); }

    TempFolder temp_;
    // TMPDIR sends the system temporary folder into this test's folder. The other members unset
    // the variables that would otherwise choose a location.
    ScopedEnv tmpdir_{"TMPDIR", temp_.path().string()};
    ScopedEnv no_log_dir_{"VELMAR_LOG_DIR", std::nullopt};
    ScopedEnv no_state_{"XDG_STATE_HOME", std::nullopt};
    ScopedEnv no_config_{"XDG_CONFIG_HOME", std::nullopt};
    ScopedEnv no_store_{"VELMAR_REGISTRY", std::nullopt};
    ScopedEnv no_home_{"HOME", std::nullopt};
};

TEST_F(PrivateTempTest, LogsAndSettingsGoToAFolderOnlyThisUserCanEnter)
{
    std::string error;
    EXPECT_EQ(LogFolder(error), Private()) << error;
    struct stat status{};
    ASSERT_EQ(::lstat(Private().c_str(), &status), 0);
    // The folder must be created with mode 0700.
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_EQ(RegistryFilePath(error), Private() / "registry.reg");
    Log("kept\n");
    EXPECT_EQ(ReadFileText(Private() / "dbg.txt"), "kept\n");
    EXPECT_TRUE(RegistryKey::Create("HKEY_CURRENT_USER\\Software", error)) << error;
    EXPECT_TRUE(fs::exists(Private() / "registry.reg"));
}

TEST_F(PrivateTempTest, AFolderSomeoneElseCouldHavePreparedIsRefused)
{
    struct Case {
        const char* what;
        std::function<bool(const fs::path&)> prepare;  // false: cannot be set up here
        const char* why;
    } cases[] = {
        {"a file", [](const fs::path& p) { WriteFileText(p, "x"); return true; }, "is not a folder"},
        {"a link to a folder",
         [this](const fs::path& p) {
             fs::create_directory(temp_ / "planted");
             fs::create_directory_symlink(temp_ / "planted", p);
             return true;
         },
         "is a symbolic link"},
        {"another user's folder",
         [](const fs::path& p) {
             // Giving a folder to another user normally needs privileges, so for an ordinary user
             // this case is skipped.
             fs::create_directory(p);
             return ::chown(p.c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)) == 0;
         },
         "belongs to another user"},
        {"a folder open to others",
         [](const fs::path& p) {
             fs::create_directory(p);
             // chmod runs after creation because the mode given to mkdir is reduced by the umask.
             return ::chmod(p.c_str(), 0777) == 0;
         },
         "can be written by others"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from scratch, with no folder or planted target left over from the one
        // before.
        fs::remove_all(Private());
        fs::remove_all(temp_ / "planted");
        if (!c.prepare(Private()))
            continue;
        std::string error;
        EXPECT_FALSE(PrivateTempFolder(error));
        EXPECT_NE(error.find(Private().string() + " " + c.why), std::string::npos) << error;
        // The overload without an error string returns an empty path when the folder is refused.
        EXPECT_TRUE(LogFolder().empty());
        EXPECT_FALSE(RegistryKey::Create("HKEY_CURRENT_USER\\Software", error));
        EXPECT_NE(error.find(c.why), std::string::npos) << error;

        testing::internal::CaptureStderr();
        // Logging must not throw when the folder is refused; it prints the reason on stderr
        // instead.
        EXPECT_NO_THROW(Log("lost\n"));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.why), std::string::npos) << err;
        // The non-throwing overload is used because Private() may be a file, and asking about a
        // path beneath it fails instead of simply returning false.
        std::error_code not_a_folder;
        EXPECT_FALSE(fs::exists(Private() / "dbg.txt", not_a_folder));
        EXPECT_FALSE(fs::exists(Private() / "registry.reg", not_a_folder));
    }
}

}  // namespace
