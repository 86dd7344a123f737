/*
 * Turns a skin XML file into a tree of controls. Create resolves the path, loads the XML, applies
 * the resources of a Window root to the manager and then builds the first real control element
 * recursively. Unknown classes are skipped with their subtrees and only the first is reported, so
 * a returned tree can come with a non-empty error message.
 */
#include "duilib/Core/UIDlgBuilder.h"

#include "duilib/Core/UIContainer.h"
#include "duilib/Core/UIControlFactory.h"
#include "duilib/Core/UIRender.h"
#include "duilib/Core/UIResourceManager.h"
#include "duilib/Core/UIXml.h"

namespace DuiLib {

namespace {

struct BuildContext {
    IDialogBuilderCallback* callback;
    CPaintManagerUI* manager;
    std::wstring* error;
};

// Elements that describe resources; Create passes over them when it looks for the window's root
// control.
bool IsResourceElement(const std::wstring& name) {
    return name == L"Font" || name == L"Default" || name == L"Image" || name == L"Color";
}

// The factory is asked first and the callback only for names it does not know, so a callback
// cannot replace a registered class.
CControlUI* BuildControl(const XmlElement& element, BuildContext& context) {
    CControlUI* control = CControlFactory::GetInstance().CreateControl(element.name.c_str());
    if (control == nullptr && context.callback != nullptr) {
        control = context.callback->CreateControl(element.name.c_str());
    }
    if (control == nullptr) {
        if (context.error->empty()) {
            *context.error = L"unknown control class " + element.name + L" in line " + std::to_wstring(element.line);
        }
        return nullptr;
    }
    // Defaults go in before the element's own attributes, so a value written in the skin overrides
    // the default for its class.
    CDuiString defaults = context.manager != nullptr ? context.manager->GetDefaultAttributeList(element.name.c_str())
                                                     : CResourceManager::GetInstance().GetDefaultAttributeList(element.name.c_str());
    if (!defaults.IsEmpty()) {
        control->ApplyAttributeList(defaults);
    }
    for (const auto& [name, value] : element.attributes) {
        control->SetAttribute(name.c_str(), value.c_str());
    }
    // Children are built only below containers; elements nested in any other control are ignored.
    if (auto* container = dynamic_cast<CContainerUI*>(control)) {
        for (const XmlElement& child : element.children) {
            if (CControlUI* item = BuildControl(child, context)) {
                container->Add(item);
            }
        }
    }
    return control;
}

// Fonts and defaults belong to this window's manager, while colours and images go to the
// process-wide resource manager and are visible to other windows.
void ApplyWindowResources(const XmlElement& window, CPaintManagerUI* manager) {
    for (const auto& [name, value] : window.attributes) {
        manager->SetWindowAttribute(name.c_str(), value.c_str());
    }
    // Colours get a pass of their own, so they are registered before the fonts, defaults and
    // images wherever they stand in the file.
    for (const XmlElement& element : window.children) {
        if (element.name == L"Color") {
            DWORD argb = 0;
            const wchar_t* name = element.Attribute(L"name");
            if (name != nullptr && render::ParseColor(element.Attribute(L"value"), argb)) {
                CResourceManager::GetInstance().AddColor(name, argb);
            }
        }
    }
    for (const XmlElement& element : window.children) {
        if (element.name == L"Font") {
            TFontInfo info;
            info.name = element.Attribute(L"name");
            info.size = render::ParseInt(element.Attribute(L"size"));
            info.bold = render::ParseBool(element.Attribute(L"bold"));
            info.italic = render::ParseBool(element.Attribute(L"italic"));
            info.underline = render::ParseBool(element.Attribute(L"underline"));
            manager->AddFont(render::ParseInt(element.Attribute(L"id")), info, render::ParseBool(element.Attribute(L"default")));
        } else if (element.name == L"Default") {
            manager->AddDefaultAttributeList(element.Attribute(L"name"), element.Attribute(L"value"));
        } else if (element.name == L"Image") {
            const wchar_t* id = element.Attribute(L"id");
            if (id == nullptr) {
                id = element.Attribute(L"name");
            }
            const wchar_t* file = element.Attribute(L"file");
            if (id != nullptr && file != nullptr) {
                CResourceManager::GetInstance().AddImage(id, file);
            }
        }
    }
}

}  // namespace

CControlUI* CDialogBuilder::Create(LPCWSTR xml, LPCWSTR /*type*/, IDialogBuilderCallback* callback,
                                   CPaintManagerUI* manager, CControlUI* parent) {
    lastError_.Empty();
    if (xml == nullptr || *xml == L'\0') {
        lastError_ = L"no skin file named";
        return nullptr;
    }
    std::wstring path = xml;
    // Drive and UNC paths are kept; others are appended to the resource path, so "main.xml" under
    // "C:\skin\" becomes "C:\skin\main.xml".
    if (!(path.size() > 1 && path[1] == L':') && path.rfind(L"\\\\", 0) != 0) {
        path = CPaintManagerUI::GetResourcePath().str() + path;
    }
    XmlElement root;
    std::wstring error;
    if (!LoadXmlFile(path.c_str(), root, error)) {
        lastError_ = error;
        ::OutputDebugStringW((L"DuiLib: " + error + L"\n").c_str());
        return nullptr;
    }
    const XmlElement* top = &root;
    if (root.name == L"Window") {
        if (manager != nullptr) {
            ApplyWindowResources(root, manager);
        }
        // The first child that is no resource becomes the root control; later siblings are not
        // built.
        top = nullptr;
        for (const XmlElement& child : root.children) {
            if (!IsResourceElement(child.name)) {
                top = &child;
                break;
            }
        }
        if (top == nullptr) {
            lastError_ = L"the window has no control";
            return nullptr;
        }
    }
    BuildContext context{callback, manager, &error};
    error.clear();
    CControlUI* control = BuildControl(*top, context);
    if (!error.empty()) {
        lastError_ = error;
        ::OutputDebugStringW((L"DuiLib: " + error + L"\n").c_str());
    }
    if (control == nullptr) {
        return nullptr;
    }
    // A container parent takes ownership through Add, and a tree it refuses is deleted here.
    // Without such a parent the tree is bound to the manager, if given, and stays the caller's.
    if (auto* container = dynamic_cast<CContainerUI*>(parent)) {
        if (!container->Add(control)) {
            delete control;
            return nullptr;
        }
    } else if (manager != nullptr) {
        control->SetManager(manager, nullptr, true);
    }
    return control;
}

}  // namespace DuiLib
