/*
 * Tests the hierarchy writer. A fixture builds an ExportModel by registering nodes, linking each
 * into its parent after a previous sibling, recording a transform and appending mesh, material and
 * texture indices. BuildNodeList then flattens the records into a node list that HierarchyText and
 * HeaderText render as CR LF text, which LinesOf checks and strips before comparison. The cases
 * cover a full scene, collision-only and plain scenes, header name clashes, refused records,
 * unequal per-node lists, a very long sibling row and number formatting under a decimal-comma
 * locale. Problems land in the export log, which the tests read back.
 */
#include "exporter/export_log.h"
#include "exporter/export_model.h"
#include "exporter/hierarchy_writer.h"

#include "common/c_format.h"
#include "imaging/message_reporter.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Discards every message box the model would show, so the export log is the only record of
// problems.
class QuietReporter : public MessageReporter {
public:
    void ShowMessage(std::string_view, std::string_view) override {}
};

// Row-major with the translation in the last row, as the hierarchy prints it: Moved(1, 2, 3)
// prints its fourth row as 1 2 3 1.
Matrix4 Moved(float x, float y, float z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }

// Every line break of a Windows text file is CR LF; the text with LF alone.
std::string LinesOf(const std::string& windows_text) {
    std::string text;
    for (std::size_t i = 0; i < windows_text.size(); ++i) {
        if (windows_text[i] == '\r') {
            // For a CR as the last character, index size() of a std::string is the null character,
            // so the check fails rather than reading beyond the text.
            EXPECT_EQ(windows_text[i + 1], '\n') << "a CR without LF at " << i;
            continue;
        }
        if (windows_text[i] == '\n') {
            // The i > 0 test keeps a leading LF from looking before the start; that LF is reported
            // as bare.
            EXPECT_TRUE(i > 0 && windows_text[i - 1] == '\r') << "a bare LF at " << i;
        }
        text += windows_text[i];
    }
    return text;
}

class HierarchyTest : public FolderTest {
protected:
    HierarchyTest() {
        // base_name prefixes every node name (viper_Body), every property file name and the
        // header's macros (VIPER_BODY).
        model.base_name = "viper";
        model.messages = &quiet;
    }

    // A mesh node below `parent` with one mesh, as the walk and the mesh export record it.
    ModelRecord& MeshNode(const char* name, ModelRecord* parent, ModelRecord* previous, const Matrix4& transform,
                          const char* property_text, std::int32_t mesh, std::int32_t material, std::int32_t texture) {
        // RecordTransform takes no record: it applies to the node registered last, so it must
        // follow Node directly. Twice in the refusal test gets two matrices this way.
        ModelRecord& record = Node(name, parent, previous);
        RecordTransform(model, transform, property_text);
        // Only a LOD-prefixed name adds a range, so in the scene test the wheel supplies the
        // single expression and Body none.
        AddLodRange(model, name, record);
        // Parallel lists: the nth mesh goes with the nth material and texture. BuildNodeList warns
        // when their lengths differ.
        record.meshes.Append(mesh);
        record.materials.Append(material);
        record.textures.Append(texture);
        return record;
    }

    ModelRecord& Node(const char* name, ModelRecord* parent, ModelRecord* previous) {
        ModelRecord& record = RegisterNode(model, name);
        LinkIntoParent(model, record, parent);
        // Siblings are chained back to the one linked before. A null previous leaves the first
        // child without a previous sibling.
        if (previous) record.previous_sibling = previous->index;
        return record;
    }

    // Every warning and error of the export is written to this log file in the fixture's logs
    // folder.
    std::string Log() const { return ReadFileText(logs / kExportLogName); }

    QuietReporter quiet;
    ExportModel model;
};

// One textured mesh node with property text and four children: a LOD-range mesh node, a
// node that is no mesh, a collision node, and a second node of the first child's name.
TEST_F(HierarchyTest, WritesEverySectionOfAScene) {
    model.options.use_lod_prefix = true;
    model.options.auto_lod1 = 10.0f;
    model.options.auto_lod2 = 20.0f;
    MaterialRecord material;
    material.colour = {0.5f, 0.25f, 1.0f, 1.0f};
    material.flags = {1, 0, 0, 0};
    // Each registration returns the new index, 0 for the first of its table. Both meshes below use
    // material 0 and texture 0.
    ASSERT_EQ(RegisterMaterial(model, material), 0);
    ASSERT_EQ(RegisterTexture(model, "/art/body.tga", "body"), 0);
    // The mesh file's name is held once, followed by an empty name for each further mesh in that
    // file. Only non-empty names are printed, so two meshes list one name.
    model.mesh_names.Append("viper.mshs");
    model.mesh_names.Append("");

    // Body's property text becomes viper_Body.txt. That name is printed under its matrix and
    // handed to the callback, while the wheel's empty text prints None.
    ModelRecord& body = MeshNode("Body", nullptr, nullptr, Moved(1, 2, 3), "Speed 3\r\n", 0, 0, 0);
    ModelRecord& wheel = MeshNode("LOD12_wheel", &body, nullptr, Moved(0, -1.5f, 0), "", 1, 0, 0);
    ModelRecord& lamp = Node("Lamp", &body, &wheel);
    // Text made only of blanks counts as none: this Lamp's matrix is followed by None and no file
    // is written for it.
    RecordTransform(model, Moved(0, 0, 0), " \t");
    ModelRecord& crate = Node("Crate", &body, &lamp);
    // Crate gets no matrix, yet no missing-matrix error is logged: as a collision node it stands
    // in the node list as a type 7 entry with collision index 0.
    RegisterCollisionMesh(model, "viper_Crate.zoro");
    // A second Lamp: registering logs the duplicate, but the node is still placed with its own
    // matrix, 3, and its property file.
    Node("Lamp", &body, &crate);
    RecordTransform(model, Moved(10, 0, 0), "x");

    BuildNodeList(model);
    std::vector<std::pair<std::string, std::string>> property_files;
    // The callback receives each property file's name and text, so nothing is written to disk
    // here.
    const std::string hierarchy = HierarchyText(model, [&](const std::string& name, const std::string& text) {
        property_files.emplace_back(name, text);
    });

    // In the node list each record is a CHILD chain: a type 1 entry with its matrix index, a type
    // 4 entry for the wheel's LOD expression, then per mesh a type 5 (material), 2 (texture) and 3
    // (mesh) entry. The chain's last CHILD leads to the first child. SIBLING then runs from the
    // last linked child (the second Lamp, matrix 3) through Crate and Lamp back to the wheel.
    EXPECT_EQ(LinesOf(hierarchy), R"(
//Version Number

"Version"

2


// Number of Collision Data meshes

    1

// Collision Data list

    "viper_Crate.zoro"

// Number of lines

    0

// Line name list


// Number of textures

    1

// Texture name list

    "body"

// Number of materials

    1

// Material name list

    0.500000     0.250000    1.000000    1.000000    2

// Number of matrices

    4

// Matrix name list

    1.000000    0.000000    0.000000    0.000000;
    0.000000    1.000000    0.000000    0.000000;
    0.000000    0.000000    1.000000    0.000000;
    1.000000    2.000000    3.000000    1.000000;
"viper_Body.txt"

    1.000000    0.000000    0.000000    0.000000;
    0.000000    1.000000    0.000000    0.000000;
    0.000000    0.000000    1.000000    0.000000;
    0.000000    -1.500000    0.000000    1.000000;
"None"

    1.000000    0.000000    0.000000    0.000000;
    0.000000    1.000000    0.000000    0.000000;
    0.000000    0.000000    1.000000    0.000000;
    0.000000    0.000000    0.000000    1.000000;
"None"

    1.000000    0.000000    0.000000    0.000000;
    0.000000    1.000000    0.000000    0.000000;
    0.000000    0.000000    1.000000    0.000000;
    10.000000    0.000000    0.000000    1.000000;
"viper_Lamp.txt"


// Number of meshes

    2

// Mesh name list

    "viper.mshs"

// Number of expressions

    1

// Expression list :
// HIGH_VAL  LOW_VAL

    10.000000    -1.000000

// Number of nodes

    12

// Node list :
// TYPE  INDEX  CHILD  SIBLING

    1    0    1    NULL
    5    0    2    NULL
    2    0    3    NULL
    3    0    4    NULL
    1    3    NULL    5
    7    0    NULL    6
    1    2    NULL    7
    1    1    8    NULL
    4    0    9    NULL
    5    0    10    NULL
    2    0    11    NULL
    3    1    NULL    NULL


)");
    // Only Body and the second Lamp keep property text once blanks are discounted. Their text is
    // passed on unchanged, CR LF included.
    const std::vector<std::pair<std::string, std::string>> expected_files = {
        {"viper_Body.txt", "Speed 3\r\n"}, {"viper_Lamp.txt", "x"}};
    EXPECT_EQ(property_files, expected_files);

    // Each define gives a node's position in the node list: Body is entry 0, Crate 5 and the wheel
    // 7, the start of its chain.
    EXPECT_EQ(LinesOf(HeaderText(model)), R"(
// Node identifiers for viper hierarchy

#define VIPER_BODY        0
#define VIPER_LAMP        4
#define VIPER_CRATE        5
#define VIPER_LOD12_WHEEL        7


)");
    EXPECT_EQ(model.nodes[7].name, "VIPER_LOD12_WHEEL");  // upper-cased in place
    // The duplicate was reported while registering; placing and the header log nothing, and
    // the header defines the first Lamp only.
    EXPECT_EQ(Log(), "Error: Duplicate name detected on object Lamp!\nPlease correct this and export again.\n");
}

TEST_F(HierarchyTest, ACollisionMeshAloneAndASceneWithoutOne) {
    // A collision node without a matrix is enough for a complete file, and every other section
    // then counts zero.
    Node("Crate", nullptr, nullptr);
    RegisterCollisionMesh(model, "viper_Crate.zoro");
    BuildNodeList(model);
    const std::string alone = LinesOf(HierarchyText(model, nullptr));
    // rfind with position 0 can match only at the start, so this checks the text opens with the
    // version block.
    EXPECT_EQ(alone.rfind("\n//Version Number\n\n\"Version\"\n\n2\n\n", 0), 0u);
    EXPECT_NE(alone.find("// Number of textures\n\n    0\n"), std::string::npos);
    EXPECT_NE(alone.find("// Number of materials\n\n    0\n"), std::string::npos);
    EXPECT_NE(alone.find("// Number of matrices\n\n    0\n"), std::string::npos);
    EXPECT_NE(alone.find("// Number of expressions\n\n    0\n"), std::string::npos);
    EXPECT_NE(alone.find("// Number of nodes\n\n    1\n\n// Node list :\n// TYPE  INDEX  CHILD  SIBLING\n\n"
                         "    7    0    NULL    NULL\n\n\n"),
              std::string::npos);

    // Without collision data the file opens directly at the line section, with no version block.
    ExportModel plain;
    plain.base_name = "viper";
    RegisterNode(plain, "Lamp");
    RecordTransform(plain, Moved(0, 0, 0), "");
    BuildNodeList(plain);
    EXPECT_EQ(LinesOf(HierarchyText(plain, nullptr)).rfind("\n// Number of lines\n\n    0\n", 0), 0u);
}

// Names that meet in the header: letter case (already reported as duplicates, so said once),
// and bytes that are no C identifier's (which the duplicate-name check tells apart).
TEST_F(HierarchyTest, NamesThatMeetInTheHeaderAreDefinedOnceAndReported) {
    // Wheel, WHEEL and wheel differ only in case, while Door+1 and Door_1 meet only once mapped to
    // identifiers. The header keeps the first of each group, at node-list entries 0 and 2.
    for (const char* name : {"Wheel", "WHEEL", "Door+1", "wheel", "Door_1"}) {
        Node(name, nullptr, nullptr);
        RecordTransform(model, Moved(0, 0, 0), "");
    }
    BuildNodeList(model);
    EXPECT_EQ(LinesOf(HeaderText(model)), R"(
// Node identifiers for viper hierarchy

#define VIPER_WHEEL        0
#define VIPER_DOOR_1        2


)");
    // Case duplicates were logged at registration and the header adds nothing for them. The
    // identifier clash gets its own warning naming both nodes.
    EXPECT_EQ(Log(),
              "Error: Duplicate name detected on object WHEEL!\nPlease correct this and export again.\n"
              "Error: Duplicate name detected on object wheel!\nPlease correct this and export again.\n"
              "Warning: The nodes viper_Door+1 and viper_Door_1 share the name VIPER_DOOR_1 in viper.h; only "
              "viper_Door+1 is defined.\n");
}

TEST_F(HierarchyTest, RefusedRecordsAreLoggedLeaveGapsAndAreTriedAgain) {
    ModelRecord& root = Node("Root", nullptr, nullptr);
    RecordTransform(model, Moved(0, 0, 0), "");
    ModelRecord& bare = Node("Bare", &root, nullptr);  // no matrix
    // Twice gets two matrices, and Bare, linked before it, gets none.
    ModelRecord& twice = Node("Twice", &root, &bare);
    RecordTransform(model, Moved(0, 0, 0), "");
    RecordTransform(model, Moved(0, 0, 0), "");
    ModelRecord& last = Node("Last", &root, &twice);
    RecordTransform(model, Moved(0, 0, 0), "");

    // The row is walked from Last back through Twice to Bare. A refused record gets no entry, so
    // Root's chain reaches Last only.
    BuildNodeList(model);
    ASSERT_EQ(model.nodes.count(), 2);
    EXPECT_EQ(model.nodes[0].child, 1);     // Root leads to Last
    EXPECT_EQ(model.nodes[1].name, last.model_name);
    EXPECT_EQ(model.nodes[1].sibling, -1);  // Twice was refused: a gap
    // placed stays false for a refused record, which lets the pass over all records try it again.
    EXPECT_FALSE(bare.placed);
    EXPECT_EQ(Log(),
              // Twice as Last's sibling; Bare, never reached through Twice, and Twice again
              // in the outer loop.
              "ERROR: More than 1 matrix per model!\nIn model with SubName viper_Twice\n"
              "ERROR: Model without matrix!\nIn model with SubName viper_Bare\n"
              "ERROR: More than 1 matrix per model!\nIn model with SubName viper_Twice\n");
    EXPECT_FALSE(model.failed);  // part of the format's history, not an export failure
}

TEST_F(HierarchyTest, UnequalListsAreWarnedAndFilledWithMinusOne) {
    ModelRecord& record = Node("Odd", nullptr, nullptr);
    RecordTransform(model, Moved(0, 0, 0), "");
    // Three meshes against two materials and four textures, so both pairings differ in length and
    // each gets a warning.
    record.meshes.Append(0);
    record.meshes.Append(-1);  // a refused mesh: its material and texture are used up, no entries
    record.meshes.Append(1);
    record.materials.Append(4);
    record.materials.Append(5);
    for (int i = 0; i < 4; ++i) record.textures.Append(i);

    BuildNodeList(model);
    // (type, index) pairs: the node, then material 4, texture 0 and mesh 0. The refused -1 mesh
    // uses up material 5 and texture 1. Mesh 1 then takes material slot 2, which is absent and
    // becomes -1, and texture 2. Each entry's CHILD is the next and the last is -1.
    const std::vector<std::pair<int, int>> expected = {{1, 0}, {5, 4}, {2, 0}, {3, 0}, {5, -1}, {2, 2}, {3, 1}};
    ASSERT_EQ(model.nodes.count(), static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(model.nodes[i].type, expected[i].first) << i;
        EXPECT_EQ(model.nodes[i].index, expected[i].second) << i;
        EXPECT_EQ(model.nodes[i].child, i + 1 < expected.size() ? static_cast<int>(i + 1) : -1) << i;
    }
    EXPECT_EQ(Log(), "Warning: Unequal material / mesh lists : viper_Odd!\n"
                     "Warning: Unequal mesh / texture lists : viper_Odd!\n");
}

TEST_F(HierarchyTest, ALongRowOfSiblingsIsPlacedWithoutDeepRecursion) {
    ModelRecord& root = Node("Root", nullptr, nullptr);
    RecordTransform(model, Moved(0, 0, 0), "");
    ModelRecord* previous = nullptr;
    // At 100000 siblings, one nested call per sibling would risk the stack. The count below checks
    // that every child was placed.
    for (int i = 0; i < 100000; ++i) {
        ModelRecord& child = Node(("n" + std::to_string(i)).c_str(), &root, previous);
        RecordTransform(model, Moved(0, 0, 0), "");
        previous = &child;
    }
    BuildNodeList(model);
    ASSERT_EQ(model.nodes.count(), 100001);
    // The row is listed from the last visited child back to the first.
    EXPECT_EQ(model.nodes[1].name, "viper_n99999");
    EXPECT_EQ(model.nodes[1].sibling, 2);
    EXPECT_EQ(model.nodes[100000].name, "viper_n0");
    EXPECT_EQ(model.nodes[100000].sibling, -1);
}

// Letters are upper-cased, any other byte that is not a digit or underscore becomes an underscore,
// and a leading digit gets an underscore prefix. The two-byte ü therefore gives two underscores;
// the literal is split so that \xBC does not swallow the b.
TEST(HeaderIdentifier, IsAlwaysAValidCIdentifier) {
    const struct {
        const char* name;
        const char* identifier;
    } cases[] = {
        {"viper_door-left.001", "VIPER_DOOR_LEFT_001"},
        {"3d_car", "_3D_CAR"},
        {"car_\xC3\xBC" "ber", "CAR___BER"},
        {"a$b c", "A_B_C"},
    };
    for (const auto& c : cases) EXPECT_EQ(HeaderIdentifier(c.name), c.identifier) << c.name;
}

// Qt switches LC_NUMERIC to the user's locale; the files must not follow it.
TEST_F(HierarchyTest, NumbersAreWrittenWithAPointInADecimalCommaLocale) {
    // The locale object is constructed in place so that reset() can end it before the checks,
    // which then run in the usual locale.
    std::optional<DecimalCommaLocale> comma_locale(std::in_place);
    if (!comma_locale->ok()) GTEST_SKIP() << "no decimal comma locale can be made here";
    char plain[32];
    // Plain snprintf follows LC_NUMERIC, so its result shows whether the comma locale really took
    // hold.
    std::snprintf(plain, sizeof plain, "%f", 1.5);

    MaterialRecord material;
    material.colour = {0.5f, 0.25f, 1.0f, 1.0f};
    RegisterMaterial(model, material);
    Node("Body", nullptr, nullptr);
    RecordTransform(model, Moved(1.5f, 0, 0), "");
    BuildNodeList(model);
    const std::string hierarchy = HierarchyText(model, nullptr);
    // FormatC must ignore the locale. -0.250000 is nine characters, wider than %8f, so it gets no
    // padding.
    const std::string formatted = FormatC("%f %8f", 1.5, -0.25);
    comma_locale.reset();

    EXPECT_STREQ(plain, "1,500000");  // the locale is in force
    EXPECT_EQ(formatted, "1.500000 -0.250000");
    // The material line ends in 0 here because this material's flags are left at their defaults,
    // unlike the 2 in the scene test.
    EXPECT_NE(hierarchy.find("    0.500000     0.250000    1.000000    1.000000    0\r\n"), std::string::npos);
    EXPECT_NE(hierarchy.find("    1.500000    0.000000    0.000000    1.000000;\r\n"), std::string::npos);
    // No comma anywhere in the text means every number was written with a point.
    EXPECT_EQ(hierarchy.find(','), std::string::npos);
}

}  // namespace
