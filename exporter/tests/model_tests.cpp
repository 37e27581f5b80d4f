/*
 * Tests the export model's bookkeeping: the GrowableArray and CollectedList containers, the
 * NameMap hash table, and the functions that register nodes, transforms, LOD ranges, materials and
 * textures on an ExportModel. The ModelTest fixture gives each test a model named viper whose
 * messages go to a RecordingReporter, so tests can check both what was shown and what reached the
 * export log that Log reads. Transforms and material errors refer to the node registered last, so
 * RegisterNode comes first in those tests. ResetExportModel clears this state for the next export
 * while keeping the options.
 */
#include "exporter/export_log.h"
#include "exporter/export_model.h"
#include "exporter/growable_array.h"
#include "exporter/name_map.h"

#include "imaging/message_reporter.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(GrowableArray, GrowsByDoublingPastTheIndexAndKeepsElements) {
    GrowableArray<int> list(1024);
    for (int i = 0; i < 1024; ++i) list[static_cast<std::size_t>(i)] = i;
    // Writing one past the capacity doubles it from 1024 to 2048 and keeps the elements already
    // stored.
    list[1024] = 7;
    EXPECT_EQ(list.capacity(), 2048u);
    EXPECT_EQ(list[1023], 1023);
    EXPECT_EQ(list[1024], 7);

    // A default array starts with no storage, and a write grows it by doubling until the index
    // fits.
    GrowableArray<int> reset;
    reset[5] = 1;  // 1, 2, 4, then 8
    EXPECT_EQ(reset.capacity(), 8u);
    // Release frees the storage back to zero capacity, and the next write grows from 1 again.
    reset.Release();
    EXPECT_EQ(reset.capacity(), 0u);
    reset[0] = 1;
    EXPECT_EQ(reset.capacity(), 1u);
}

TEST(CollectedList, NewExpressionSlotsHoldMinusOne) {
    // Starting from capacity 0, the first Append grows the list to exactly one slot.
    CollectedList<ExpressionPair> expressions(0);
    expressions.Append({3.0f, 2.0f});
    EXPECT_EQ(expressions.count(), 1);
    EXPECT_EQ(expressions.capacity(), 1u);
    // A default pair appended reads back -1 at both ends, the value the LOD ranges below use for
    // an open end.
    expressions.Append({});
    EXPECT_EQ(expressions[1].high, -1.0f);
    EXPECT_EQ(expressions[1].low, -1.0f);
}

TEST(NameMap, SizesHashesAndOverflows) {
    // Table sizes are the least prime not below the request: 1024 becomes 1031, and 2062, twice
    // 1031, becomes 2063.
    EXPECT_EQ(PrimeAtOrAbove(1024), 1031u);
    EXPECT_EQ(PrimeAtOrAbove(2062), 2063u);
    // NameHash starts at 5381 and, for each byte, multiplies by 33 and adds the byte, so "a" (97)
    // gives 5381 * 33 + 97.
    EXPECT_EQ(NameHash(""), 5381u);
    EXPECT_EQ(NameHash("a"), 5381u * 33u + 97u);
    EXPECT_EQ(NameHash("\xFF"), 5381u * 33u - 1u);  // bytes count as signed

    NameMap map(1024);
    EXPECT_EQ(map.size(), 1031u);
    // 1031 entries fill a table of 1031 slots without creating an overflow table.
    for (int i = 0; i < 1031; ++i) map.Insert("node" + std::to_string(i), i);
    EXPECT_EQ(map.overflow(), nullptr);
    // The 1032nd insert creates an overflow table sized at the prime at or above twice the full
    // table, 2063; lookups still find entries in both tables.
    map.Insert("one more", 5000);
    ASSERT_NE(map.overflow(), nullptr);
    EXPECT_EQ(map.overflow()->size(), 2063u);
    EXPECT_EQ(map.Lookup("one more"), 5000);
    EXPECT_EQ(map.Lookup("node0"), 0);
    EXPECT_EQ(map.Lookup("node1030"), 1030);
    EXPECT_EQ(map.Lookup("Node0"), std::nullopt);  // letter case counts
}

TEST(NameMap, KeepsBothEntriesOfAnEqualKeyAndFindsTheNewer) {
    NameMap map(3);
    // Inserting an existing key adds a second entry rather than replacing the first, and a lookup
    // returns the later one.
    map.Insert("door", 1);
    map.Insert("door", 2);
    EXPECT_EQ(map.Lookup("door"), 2);
}

struct RecordedMessage {
    std::string text, caption;
};

// Records each message with its caption instead of showing it, so tests can compare the texts.
class RecordingReporter : public MessageReporter {
public:
    void ShowMessage(std::string_view text, std::string_view caption) override {
        shown.push_back({std::string(text), std::string(caption)});
    }
    std::vector<RecordedMessage> shown;
};

class ModelTest : public FolderTest {
protected:
    // Every model name in these tests starts with the base name viper.
    ModelTest() {
        model.base_name = "viper";
        model.messages = &reporter;
    }
    // Reads the export log written under kExportLogName in the fixture's log folder.
    std::string Log() const { return ReadFileText(logs / kExportLogName); }

    RecordingReporter reporter;
    ExportModel model;
};

TEST_F(ModelTest, ModelNamesTurnBlanksDotsDashesAndInvalidCharactersIntoUnderscores) {
    const struct {
        const char* node;
        const char* model_name;
    } cases[] = {
        {"Door Left", "viper_Door_Left"},
        {"Door-Left.001", "viper_Door_Left_001"},
        {"wheel/front", "viper_wheel_front"},
        {"a\\b:c*d?e\"f<g>h|i", "viper_a_b_c_d_e_f_g_h_i"},
        {".hidden", "viper__hidden"},
        {"tab\there", "viper_tab_here"},
        {"Roof_01", "viper_Roof_01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        // The node name follows the base name after an underscore. Blanks, tabs, dots, dashes,
        // slashes, backslashes and each of :*?"<>| turn into one underscore each; letters, digits
        // and underscores are kept, so ".hidden" gets a double underscore.
        EXPECT_EQ(ModelNameFor("viper", c.node), c.model_name);
    }
}

TEST_F(ModelTest, DuplicateModelNamesAreReportedAndStillRegistered) {
    // "a b" and "a_b" both become viper_a_b.
    RegisterNode(model, "a b");
    ModelRecord& second = RegisterNode(model, "a_b");
    // The duplicate still gets the next index and becomes the current model.
    EXPECT_EQ(second.index, 1);
    EXPECT_EQ(model.current_model_index, 1);
    EXPECT_EQ(model.current_object_name, "a_b");
    ASSERT_EQ(reporter.shown.size(), 1u);
    const std::string text = "Error: Duplicate name detected on object a_b!\nPlease correct this and export again.";
    EXPECT_EQ(reporter.shown[0].text, text);
    EXPECT_EQ(reporter.shown[0].caption, "Error");
    // The text shown in the message is also written to the export log, with a trailing newline.
    EXPECT_EQ(Log(), text + "\n");
    EXPECT_FALSE(model.failed);  // the export goes on
}

// The archive finds members ignoring letter case, so viper_Wheel.txt and viper_WHEEL.txt would be
// one member and the second node's property text would be lost without a word.
TEST_F(ModelTest, NamesThatDifferOnlyInLetterCaseAreDuplicates) {
    RegisterNode(model, "Wheel");
    RegisterNode(model, "WHEEL");
    ASSERT_EQ(reporter.shown.size(), 1u);
    EXPECT_EQ(reporter.shown[0].text, "Error: Duplicate name detected on object WHEEL!\nPlease correct this and export again.");
}

// Only the first diagonal entry carries the scale x; the translation 5, 6, 7 sits in the last four
// values.
Matrix4 Scaled(float x) { return {x, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}; }

TEST_F(ModelTest, RecordTransformChecksTheScaleAndKeepsThePropertyText) {
    RegisterNode(model, "Body");
    // A scale of 1.0005 is close enough to 1 to pass, and property text of only whitespace is
    // stored as "None".
    RecordTransform(model, Scaled(1.0005f), " \t\r\n");
    EXPECT_TRUE(reporter.shown.empty());
    RegisterNode(model, "Wing");
    // A scale of 1.002 is reported against the current node, Wing, but the matrix and its text are
    // still recorded.
    RecordTransform(model, Scaled(1.002f), "mass=3\r\n");
    ASSERT_EQ(reporter.shown.size(), 1u);
    EXPECT_EQ(reporter.shown[0].text, " Error:  Please freeze all scale transforms on Wing before exporting!");

    EXPECT_EQ(model.matrices.count(), 2);
    EXPECT_EQ(model.matrices[1][0], 1.002f);
    EXPECT_EQ(model.matrix_texts[0], "None");
    EXPECT_EQ(model.matrix_texts[1], "mass=3\r\n");
    EXPECT_EQ(model.matrix_text_names[1], "viper_Wing");
    // Each record lists the indices of its matrices, so Wing's record points at matrix 1.
    EXPECT_EQ(model.records[1].matrices.items(), std::vector<std::int32_t>{1});
}

TEST_F(ModelTest, LodPrefixesGiveRangesFromTheOptions) {
    // The distances 10, 20 and 30 are the ones the expected ranges below are built from.
    model.options = {kExportCar, true, 10.0f, 20.0f, 30.0f, false};
    const struct {
        const char* node;
        int expression;  // -1: none
        float high, low;
    } cases[] = {
        {"LOD13_body", 0, 10.0f, -1.0f},
        {"lod23_body", 1, 20.0f, 10.0f},
        {"Lod33_body", 2, -1.0f, 20.0f},  // the coarsest level of its set
        {"lod44_x", 3, -1.0f, 30.0f},
        {"lod11_x", 4, -1.0f, -1.0f},
        {"lod21_x", -1, 0, 0},   // a > b
        {"lod05_x", -1, 0, 0},   // level 0
        {"lod55_x", -1, 0, 0},   // level 5
        {"lod12x", -1, 0, 0},    // no "_"
        {"lid12_x", -1, 0, 0},
        {"lod1\xB5_x", -1, 0, 0},  // a byte above 127 counts as negative
    };
    // A name "lodAB_" in any letter case gives level A of B levels. The high end is the A-th
    // distance when A < B, and -1 for the coarsest level; the low end is the (A-1)-th distance,
    // and -1 for level 1, so lod23 gets 20 and 10. Rejected names get no expression, and only
    // accepted ones take the next expression index, 0 to 4.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        ModelRecord& record = RegisterNode(model, c.node);
        AddLodRange(model, c.node, record);
        EXPECT_EQ(record.expression, c.expression);
        if (c.expression >= 0) {
            EXPECT_EQ(model.expressions[static_cast<std::size_t>(c.expression)].high, c.high);
            EXPECT_EQ(model.expressions[static_cast<std::size_t>(c.expression)].low, c.low);
        }
    }
    // With the prefix option off, even a well-formed LOD name gets no expression.
    model.options.use_lod_prefix = false;
    ModelRecord& plain = RegisterNode(model, "LOD12_a");
    AddLodRange(model, "LOD12_a", plain);
    EXPECT_EQ(plain.expression, -1);
}

TEST_F(ModelTest, MaterialTableKeysOnColourAndFlagsAndRefusesTheMaterialAfterTheLast) {
    RegisterNode(model, "Body");
    MaterialRecord red;
    red.colour = {1.0f, 0.0f, 0.0f, 1.0f};
    red.texture_name = "a.tga";
    MaterialRecord red_other_texture = red;
    red_other_texture.texture_name = "b.tga";
    MaterialRecord two_sided = red;
    two_sided.flags[1] = 1;
    // Materials are keyed on colour and flags only, so a different texture name reuses index 0,
    // while a changed flag makes index 1.
    EXPECT_EQ(RegisterMaterial(model, red), 0);
    EXPECT_EQ(RegisterMaterial(model, red_other_texture), 0);
    EXPECT_EQ(RegisterMaterial(model, two_sided), 1);
    // MaterialFromKey rebuilds the colour and flags from the stored key.
    const MaterialRecord back = MaterialFromKey(model.materials.Record(1));
    EXPECT_EQ(back.colour, two_sided.colour);
    EXPECT_EQ(back.flags, two_sided.flags);

    // Distinct red values fill indices 2 up to kMaterialTableCapacity - 1 without failing.
    for (std::uint32_t i = 2; i < kMaterialTableCapacity; ++i) {
        MaterialRecord grey;
        grey.colour = {static_cast<float>(i), 0.5f, 0.5f, 1.0f};
        ASSERT_EQ(RegisterMaterial(model, grey), static_cast<std::int32_t>(i));
    }
    EXPECT_FALSE(model.failed);
    MaterialRecord one_too_many;
    one_too_many.colour = {-1.0f, 0.5f, 0.5f, 1.0f};
    // The material after the last slot returns -1, marks the export failed and logs the current
    // node's name with the capacity, 1024.
    EXPECT_EQ(RegisterMaterial(model, one_too_many), -1);
    EXPECT_TRUE(model.failed);
    EXPECT_EQ(Log(), "ERROR: More than 1024 materials: the material of Body does not fit the material table.\n");
}

TEST_F(ModelTest, TexturesAreRegisteredOnceAndStemClashesReported) {
    EXPECT_EQ(FindTexture(model, "/art/rock.tga"), std::nullopt);
    // Indices count up from 0 in order of registration, and FindTexture looks textures up by path.
    EXPECT_EQ(RegisterTexture(model, "/art/rock.tga", "rock"), 0);
    EXPECT_EQ(FindTexture(model, "/art/rock.tga"), 0);
    EXPECT_EQ(RegisterTexture(model, "/art/tree.tga", "tree"), 1);
    EXPECT_FALSE(model.failed);
    // Stems compare ignoring letter case, and only as whole names.
    EXPECT_TRUE(TextureStemTaken(model, "ROCK"));
    EXPECT_FALSE(TextureStemTaken(model, "rocks"));
    // A new path whose stem clashes still takes the next index, but the export is marked failed
    // and both paths are logged.
    EXPECT_EQ(RegisterTexture(model, "/other/Rock.TGA", "Rock"), 2);
    EXPECT_TRUE(model.failed);
    EXPECT_EQ(Log(), "ERROR: The textures /art/rock.tga and /other/Rock.TGA share the name Rock; only one "
                     "of them can be stored.\n");
    EXPECT_EQ(model.texture_names.count(), 3);
    EXPECT_EQ(model.texture_counter, 3);
}

TEST_F(ModelTest, OneTextureFileSpeltTwoWaysIsOneTexture) {
    fs::create_directories(root / "art");
    WriteFileText(root / "art" / "rock.tga", "tga");
    // The file is written first so that both spellings name an existing file; the second spelling
    // finds the first registration and returns index 0 instead of adding one.
    EXPECT_EQ(RegisterTexture(model, At("art/rock.tga"), "rock"), 0);
    EXPECT_EQ(RegisterTexture(model, At("art/../art/rock.tga"), "rock"), 0);
    EXPECT_EQ(FindTexture(model, At("art/../art/rock.tga")), 0);
    EXPECT_EQ(model.texture_names.count(), 1);
    EXPECT_FALSE(model.failed);
}

TEST_F(ModelTest, ResetEmptiesEverythingButTheOptions) {
    model.options.export_type = kExportLevel;
    RegisterNode(model, "Body");
    RecordTransform(model, Scaled(1.0f), "x");
    RegisterCollisionMesh(model, "viper_Body.zoro");
    RegisterMaterial(model, MaterialRecord{});
    RegisterTexture(model, "a.tga", "a");
    model.mesh_names.Append("viper.mshs");
    model.mesh_written = true;
    model.failed = true;

    // Everything registered above is cleared, including the duplicate-name map and the matrix
    // storage itself, while export_type survives.
    ResetExportModel(model);
    EXPECT_EQ(model.options.export_type, kExportLevel);
    EXPECT_EQ(model.model_count(), 0);
    EXPECT_EQ(model.matrices.count(), 0);
    EXPECT_EQ(model.matrices.capacity(), 0u);
    EXPECT_EQ(model.collision_names.count(), 0);
    EXPECT_EQ(model.materials.Count(), 0u);
    EXPECT_EQ(model.texture_counter, 0);
    EXPECT_EQ(FindTexture(model, "a.tga"), std::nullopt);
    EXPECT_EQ(model.duplicate_names.Lookup("viper_Body"), std::nullopt);
    EXPECT_FALSE(model.mesh_written);
    EXPECT_FALSE(model.failed);
    // -1 means no node is current.
    EXPECT_EQ(model.current_model_index, -1);
}

}  // namespace
