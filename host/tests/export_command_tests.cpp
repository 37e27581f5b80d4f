/*
 * Checks ParseExportCommand: a command line naming every option fills each field of ExportCommand,
 * a bare scene and archive give the defaults, and each wrong usage fails with its reason text.
 * Parse wraps the call so a case can ignore the reason or collect it.
 */
#include "host/export_command.h"

#include <gtest/gtest.h>

namespace {

// The reason is copied out only when the caller passes somewhere to put it; the tests read it only
// for failing command lines.
std::optional<ExportCommand> Parse(std::vector<std::string> arguments, std::string* error = nullptr) {
    std::string reason;
    auto command = ParseExportCommand(arguments, reason);
    if (error) *error = reason;
    return command;
}

TEST(ExportCommandLine, EveryOption) {
    auto command = Parse({"car.gltf", "out/viper.pak", "--type", "level", "--select", "body",
                          "--select", "wheel", "--lod-prefix", "--lod", "10,20,-1", "--batch"});
    ASSERT_TRUE(command);
    EXPECT_EQ(command->scene, "car.gltf");
    EXPECT_EQ(command->output, "out/viper.pak");
    EXPECT_EQ(command->type, "level");
    EXPECT_EQ(command->select, (std::vector<std::string>{"body", "wheel"}));
    EXPECT_TRUE(command->lod_prefix);
    EXPECT_EQ(command->lod, "10,20,-1");
    EXPECT_TRUE(command->batch);

    // With no options the type falls back to "car" and batch stays off.
    auto plain = Parse({"a.fbx", "b.pak"});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->type, "car");
    EXPECT_FALSE(plain->batch);
    // "--plugin-info" alone is a whole command line, with no scene or archive needed.
    EXPECT_TRUE(Parse({"--plugin-info"})->plugin_info);
}

TEST(ExportCommandLine, WrongUsageSaysWhy) {
    const struct {
        std::vector<std::string> arguments;
        const char* reason;
    } cases[] = {
        {{}, "a scene file and an output archive are needed"},
        {{"a.gltf"}, "a scene file and an output archive are needed"},
        {{"a.gltf", "b.pak", "c"}, "unexpected argument c"},
        {{"a.gltf", "b.pak", "--type", "truck"}, "unknown export type \"truck\" (car, level or dingable)"},
        {{"a.gltf", "b.pak", "--type"}, "--type needs a value"},
        {{"a.gltf", "b.pak", "--lod", "1,2"}, "--lod takes three numbers separated by commas, not \"1,2\""},
        {{"a.gltf", "b.pak", "--verbose"}, "unknown option --verbose"},
        {{"--plugin-info", "a.gltf"}, "--plugin-info takes nothing else"},
        {{"--check", "a.gltf", "b.pak"}, "--check takes one scene file"},
        {{"--check", "a.gltf", "--report", "r.json"}, "--check writes no report"},
    };
    for (const auto& c : cases) {
        std::string error;
        // Each case must fail and give exactly this reason, word for word, so a changed message
        // breaks the test.
        EXPECT_FALSE(Parse(c.arguments, &error));
        EXPECT_EQ(error, c.reason);
    }
}

}  // namespace
