// How the host finds and drives a plug-in.
//
// A plug-in is a shared library that exports exactly four plain C functions (names below). The
// host loads it privately (its symbols stay its own), checks LibVersion against the version
// stamp it was built with, asks LibNumberClasses how many classes the library offers and
// LibClassDesc(i) for each class's descriptor. A descriptor tells the class's name, super class
// and class id, and creates objects of the class; the host destroys them again through their
// virtual destructor.
//
// Nothing may be thrown across this boundary: the plug-in has its own copy of the C++ run-time
// types, so the host could not even name what it catches.
#pragma once

#include <cstdint>

#include "host/sdk/class_id.h"
#include "host/sdk/scene.h"

namespace host {

// The version stamp of the host's plug-in interface: release 3000 in the high 16 bits,
// interface number 7 in bits 8 to 15, revision 0 in the low 8 bits. A library whose LibVersion
// differs is refused.
inline constexpr std::uint32_t kVersionStamp = 0x0BB80700;
constexpr std::uint32_t VersionRelease(std::uint32_t stamp) { return stamp >> 16; }
constexpr std::uint32_t VersionInterface(std::uint32_t stamp) { return (stamp >> 8) & 0xFF; }

// A loaded library's identity, handed to the library's entry point when it is loaded.
using ModuleHandle = void*;

// Window of the host given to a plug-in as a parent (null for none).
using WindowHandle = void*;

// Every object a descriptor creates derives from this; the host destroys it with delete.
class PluginObject {
public:
    virtual ~PluginObject() = default;
};

class ClassDescriptor {
public:
    virtual ~ClassDescriptor() = default;
    // 1 when the user may create objects of the class from the host's menus.
    virtual int IsPublic() = 0;
    // A new object of the class, of the super class SuperClass() names; null when it cannot
    // be made. `loading` is set while the host loads a saved scene.
    virtual PluginObject* Create(bool loading) = 0;
    // Around an interactive creation in the host's viewports.
    virtual int BeginCreate(HostInterface* host) = 0;
    virtual int EndCreate(HostInterface* host) = 0;
    virtual const char* ClassName() = 0;
    virtual SuperClassId SuperClass() = 0;
    virtual Class_ID ClassId() = 0;
    virtual const char* Category() = 0;

    // Operations with the host's own default behaviour.
    // The name scripts use for the class: its class name.
    virtual const char* InternalName() { return ClassName(); }
    // Whether an object may be created now.
    virtual bool OkToCreate(HostInterface*) { return true; }
};

// A scene exporter: the super class kSceneExportSuperClass.
class SceneExport : public PluginObject {
public:
    // Bit 0 of the export options word: export only the selected nodes.
    static constexpr std::uint32_t kExportSelected = 1;

    // The file name extensions the exporter writes, without dot.
    virtual int ExtensionCount() = 0;
    virtual const char* Extension(int n) = 0;
    virtual const char* LongDescription() = 0;   // the file type in the host's export dialog
    virtual const char* ShortDescription() = 0;
    virtual const char* AuthorName() = 0;
    virtual const char* LegalNotice() = 0;
    virtual const char* OtherMessage1() = 0;
    virtual const char* OtherMessage2() = 0;
    // The exporter's version times 100.
    virtual unsigned int Version() = 0;
    virtual void ShowAboutBox(WindowHandle parent) = 0;
    // Exports the scene to `name`. Nonzero when the export ran (also when the user chose not
    // to export), 0 when it failed. With `suppress_prompts` the exporter shows nothing and
    // asks nothing: its choices come from host->GetExportOption.
    virtual int Export(const char* name, ExportInterface* scene, HostInterface* host,
                       bool suppress_prompts, std::uint32_t options) = 0;
    // Whether the options word `options` is understood for extension `extension`.
    virtual int SupportsOptions(int extension, std::uint32_t options) = 0;
};

// The library's four exports, as the host looks them up.
using LibDescriptionFunction = const char* (*)();
using LibNumberClassesFunction = int (*)();
using LibClassDescFunction = ClassDescriptor* (*)(int i);
using LibVersionFunction = std::uint32_t (*)();

// Prepares the host's user-interface controls for a plug-in module that will create them. A
// plug-in calls it once, when it is first loaded. Returns the number of modules prepared so
// far, this one included.
int InitCustomControls(ModuleHandle module);
// Whether InitCustomControls has prepared `module`.
bool CustomControlsReady(ModuleHandle module);

}  // namespace host
