// The exporter's two classes as the host sees them: the class descriptor and the scene
// exporter object it creates.
#pragma once

#include "host/sdk/plugin.h"

class ExporterClassDesc : public host::ClassDescriptor {
public:
    int IsPublic() override { return 1; }
    // A new SceneExporter (null when memory is short); `loading` is not used.
    host::PluginObject* Create(bool loading) override;
    int BeginCreate(host::HostInterface*) override { return 0; }
    int EndCreate(host::HostInterface*) override { return 0; }
    const char* ClassName() override;
    host::SuperClassId SuperClass() override { return host::kSceneExportSuperClass; }
    host::Class_ID ClassId() override;
    const char* Category() override;
};

class SceneExporter : public host::SceneExport {
public:
    int ExtensionCount() override { return 1; }
    // "PAK" for 0, "" for any other n.
    const char* Extension(int n) override { return n == 0 ? "PAK" : ""; }
    const char* LongDescription() override;
    const char* ShortDescription() override;
    const char* AuthorName() override;
    const char* LegalNotice() override;
    const char* OtherMessage1() override { return ""; }
    const char* OtherMessage2() override { return ""; }
    unsigned int Version() override;
    void ShowAboutBox(host::WindowHandle) override {}
    // Runs one export. 1 when it ran (also when the user cancelled the options or the selection
    // was refused), 0 when it failed: then the previous archive is kept and the reason has
    // been shown. Nothing is thrown.
    int Export(const char* name, host::ExportInterface* scene, host::HostInterface* host,
               bool suppress_prompts, std::uint32_t options) override;
    // 1 only for extension 0 with exactly the "export selected" option.
    int SupportsOptions(int extension, std::uint32_t options) override;
};
