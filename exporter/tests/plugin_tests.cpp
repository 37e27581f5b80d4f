// The plug-in as the host sees it: the library loaded privately through its four exports.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "host/plugin_loader.h"
#include "host/scene_file.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;

const fs::path kPlugin = DRAVEX_PLUGIN_FILE;

// Loads the library through LoadedPlugin, which fills error on failure; EXPECT_TRUE records the
// failure without ending the test, so a caller gets a null pointer back and must check it itself.
std::unique_ptr<LoadedPlugin> Load() {
    std::string error;
    auto plugin = LoadedPlugin::Load(kPlugin, error);
    EXPECT_TRUE(plugin) << error;
    return plugin;
}

// The exporter is created by the plug-in's descriptor, so the test owns it and deletes it through
// its host::SceneExport pointer when the unique_ptr goes out of scope.
struct ExporterDeleter {
    void operator()(host::SceneExport* exporter) const { delete exporter; }
};

std::unique_ptr<host::SceneExport, ExporterDeleter> CreateExporter(LoadedPlugin& plugin) {
    // Descriptor 0 is the plug-in's only class, since ClassCount is 1; Create(false) returns an
    // untyped object, which is cast to the scene-export interface.
    host::ClassDescriptor* descriptor = plugin.Descriptor(0);
    return std::unique_ptr<host::SceneExport, ExporterDeleter>(
        static_cast<host::SceneExport*>(descriptor->Create(false)));
}

TEST(Plugin, ExportsItsFourEntryPointsAndNothingElse) {
    // Lists the dynamic symbols the library defines, leaving out the ones it only imports.
    const ProgramRun run = RunProgram({NM_PROGRAM, "-D", "--defined-only", kPlugin.string()}, fs::current_path());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::set<std::string> names;
    std::istringstream lines(run.out);
    // Each nm line is read as address, type and name. The set makes order irrelevant, but any
    // extra defined export makes the comparison fail.
    for (std::string address, type, name; lines >> address >> type >> name;) names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{"LibClassDesc", "LibDescription", "LibNumberClasses", "LibVersion"}));
}

TEST(Plugin, EntryPointsAndDescriptor) {
    auto plugin = Load();
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->Version(), 0x0BB80700u);
    EXPECT_STREQ(plugin->Description(), "Dravex DLL (Velmar Games)");
    EXPECT_EQ(plugin->ClassCount(), 1);
    // An index past the last class, or a negative one, gives no descriptor.
    EXPECT_EQ(plugin->Descriptor(1), nullptr);
    EXPECT_EQ(plugin->Descriptor(-1), nullptr);
    host::ClassDescriptor* descriptor = plugin->Descriptor(0);
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(descriptor->IsPublic(), 1);
    // Both creation hooks accept a null argument and return 0.
    EXPECT_EQ(descriptor->BeginCreate(nullptr), 0);
    EXPECT_EQ(descriptor->EndCreate(nullptr), 0);
    EXPECT_STREQ(descriptor->ClassName(), "Dravex");
    EXPECT_EQ(descriptor->SuperClass(), 0x00000A20u);
    EXPECT_EQ(descriptor->ClassId(), host::Class_ID(0x6CF800A1, 0x1A866865));
    EXPECT_STREQ(descriptor->Category(), "Scene Export");
    EXPECT_STREQ(descriptor->InternalName(), "Dravex");  // the host's default
    EXPECT_EQ(plugin->SceneExportDescriptor(), descriptor);
}

TEST(Plugin, ExporterObject) {
    auto plugin = Load();
    auto exporter = CreateExporter(*plugin);
    ASSERT_TRUE(exporter);
    EXPECT_EQ(exporter->ExtensionCount(), 1);
    EXPECT_STREQ(exporter->Extension(0), "PAK");
    // An extension index beyond ExtensionCount gives an empty string, not null.
    EXPECT_STREQ(exporter->Extension(1), "");
    EXPECT_STREQ(exporter->LongDescription(), "Velmar Games Grindel File");
    EXPECT_STREQ(exporter->AuthorName(), "Velmar Games");
    EXPECT_STREQ(exporter->OtherMessage1(), "");
    EXPECT_STREQ(exporter->OtherMessage2(), "");
    EXPECT_EQ(exporter->Version(), 100u);
    // Of the pairs tried, only extension 0 with option value 1 is supported. Value 3 is refused
    // even though it includes 1, so the check is an exact match, not a bit test.
    EXPECT_EQ(exporter->SupportsOptions(0, 1), 1);
    EXPECT_EQ(exporter->SupportsOptions(0, 3), 0);
    EXPECT_EQ(exporter->SupportsOptions(0, 0), 0);
    EXPECT_EQ(exporter->SupportsOptions(1, 1), 0);
    // One string buffer: the first text handed out now shows the second.
    const char* first = exporter->LongDescription();
    // Any caller that keeps a returned text must copy it before the next call, because the pointer
    // stays the same and only its contents change.
    const char* second = exporter->ShortDescription();
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "KVR3000");
}

// The host side of an export without prompts: options by name, messages recorded.
class RecordingHost : public host::HostInterface {
public:
    // An absent option comes back as null. A found value's pointer stays valid only while that map
    // entry is left unchanged.
    const char* GetExportOption(const char* name) const override {
        auto found = options.find(name);
        return found == options.end() ? nullptr : found->second.c_str();
    }
    // Each message is kept as "caption: text", which is how the expectations below see the
    // exporter's caption.
    void ReportMessage(const char* caption, const char* text) override {
        messages.push_back(std::string(caption) + ": " + text);
    }
    std::map<std::string, std::string> options;
    std::vector<std::string> messages;
};

// Hands the exporter nothing but a scene; the referenced scene must outlive this object.
class SceneOnly : public host::ExportInterface {
public:
    explicit SceneOnly(host::Scene& scene) : scene_(scene) {}
    host::Scene* GetScene() override { return &scene_; }

private:
    host::Scene& scene_;
};

// A node whose host fails while it is being walked.
class FailingNode : public host_scene::SceneNode {
public:
    // Every transform request throws, so the walk fails as soon as it asks this node for its
    // placement.
    host::Matrix3 Transform(host::TimeValue) const override { throw std::runtime_error("the host failed"); }
};

class FailingScene : public host::Scene {
public:
    // The visit throws before false is returned, so the exception surfaces inside the exporter's
    // own walk.
    bool EnumerateTree(host::TreeEnumerator& enumerator) override {
        enumerator.Visit(&node);
        return false;
    }
    FailingNode node;
};

TEST(Plugin, ExportWithoutPromptsFailsCleanlyAndNeverThrows) {
    TempFolder folder, logs;
    // Both variables point the exporter's log folder and registry file into the temporary folders,
    // so the test touches neither real location.
    ScopedEnv log_dir{"VELMAR_LOG_DIR", logs.path().string()};
    ScopedEnv registry{"VELMAR_REGISTRY", folder.File("registry.reg")};
    auto plugin = Load();
    auto exporter = CreateExporter(*plugin);
    auto loaded = host_scene::LoadSceneFile(fs::path(VELMAR_SAMPLE_SCENES) / "cube.gltf");
    ASSERT_TRUE(loaded.scene) << loaded.error;
    SceneOnly scene(*loaded.scene);
    const std::string target = folder.File("cube.pak");

    RecordingHost host;
    // The fourth argument true runs the export without dialogs, so options come only from
    // RecordingHost; 1 means the archive was written.
    EXPECT_EQ(exporter->Export(target.c_str(), &scene, &host, true, 0), 1);
    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
    // The first archive's bytes are kept, so later steps can show that failed exports leave the
    // file untouched.
    const auto exported = ReadBytes(target);
    ASSERT_FALSE(exported.empty());
    EXPECT_FALSE(fs::exists(folder / "registry.reg"));  // nothing saved without prompts

    // Options the dialogs would refuse: nothing is exported, and the host hears why.
    host.options["AutoLOD"] = "30,20,-1";
    // A rejected option stops the export before anything is written: Export returns 0 and the host
    // gets one message with the reason through ReportMessage.
    EXPECT_EQ(exporter->Export(target.c_str(), &scene, &host, true, 0), 0);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Export Error: The export failed:\nLOD 3 switches in before LOD 2");

    // A failure inside the walk: no exception reaches the host, the archive stays as it was.
    host.options.clear();
    host.messages.clear();
    FailingScene failing;
    // The node has no object, so the only thing the walk can reach is its throwing transform.
    failing.node.SetObject(nullptr);
    SceneOnly failing_scene(failing);
    // The runtime_error is caught inside Export and turned into a return of 0 plus one message
    // carrying its text; it never propagates to the host.
    EXPECT_EQ(exporter->Export(target.c_str(), &failing_scene, &host, true, 0), 0);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Export Error: The export failed:\nthe host failed");
    EXPECT_EQ(ReadBytes(target), exported);

    // A malformed collision block: its lexical error reaches the host once.
    host.messages.clear();
    // Puts a malformed collision block on the loaded cube node; at(0) throws if no node has that
    // name. The existing SceneOnly wrapper sees the change because it holds a reference.
    loaded.scene->FindNodes("cube").at(0)->SetPropertyText("[CollisionData]\n100 AUTO");
    EXPECT_EQ(exporter->Export(target.c_str(), &scene, &host, true, 0), 0);
    ASSERT_EQ(host.messages.size(), 1u);
    // rfind from position 0 can only match at the start, so this checks that the message begins
    // with this prefix, whatever detail follows the line number.
    EXPECT_EQ(host.messages[0].rfind("Export Error: The export failed:\nApplication Exception:\nError! Line: 2:", 0),
              0u)
        << host.messages[0];
    EXPECT_EQ(ReadBytes(target), exported);
}

}  // namespace
