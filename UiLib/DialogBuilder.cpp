/*
 * Turns XML layout text into a control tree. Create reads a resource file's bytes and hands them
 * to CreateFromBytes, which picks the encoding and parses the text with pugixml. For a Window
 * root, it first applies the window's attributes and its Font children to the manager.
 * BuildChildren recurses over element children, creating each control from the built-in table or
 * else through the callback, then applying its attributes and adding it to the parent container.
 * The control returned is the first one built at the top level.
 */
#include "UiLib/DialogBuilder.h"
#include "UiLib/ButtonUI.h"
#include "UiLib/CheckBoxUI.h"
#include "UiLib/ContainerUI.h"
#include "UiLib/HorizontalLayoutUI.h"
#include "UiLib/LabelUI.h"
#include "UiLib/OptionUI.h"
#include "UiLib/PaintManagerUI.h"
#include "UiLib/ProgressUI.h"
#include "UiLib/TabLayoutUI.h"
#include "UiLib/VerticalLayoutUI.h"
#include "UiLib/Utils/AttrParse.h"
#include "UiLib/Utils/ShadowLayout.h"

#include <pugixml.hpp>

#include <string>

namespace UiLib {

namespace {

void ApplyWindowAttributes(const pugi::xml_node& window, CPaintManagerUI* pm) {
    // Starts from the manager's current corners, so corners not named in the markup keep their
    // values. The whole set is written back once, after the loop.
    ShadowCorners corners = pm->GetShadowCorners();
    for (const pugi::xml_attribute& a : window.attributes()) {
        const std::wstring name = a.name();
        const std::wstring value = a.value();
        // Scratch outputs shared by the branches. An unknown attribute name or an unparsable value
        // leaves the manager unchanged.
        UiSize size;
        UiRect rc;
        uint32_t color;
        if (name == L"size") {
            if (ParseSize(value, size)) pm->SetInitSize(size.cx, size.cy);
        } else if (name == L"caption") {
            if (ParseRect(value, rc)) pm->SetCaptionRect(RECT{rc.left, rc.top, rc.right, rc.bottom});
        } else if (name == L"sizebox") {
            if (ParseRect(value, rc)) pm->SetSizeBox(RECT{rc.left, rc.top, rc.right, rc.bottom});
        } else if (name == L"roundcorner") {
            if (ParseSize(value, size)) pm->SetRoundCorner(size.cx, size.cy);
        } else if (name == L"mininfo") {
            if (ParseSize(value, size)) pm->SetMinInfo(size.cx, size.cy);
        } else if (name == L"maxinfo") {
            if (ParseSize(value, size)) pm->SetMaxInfo(size.cx, size.cy);
        } else if (name == L"bkcolor") {
            if (ParseColor(value, color)) pm->SetWindowBkColor(color);
        } else if (name == L"bktrans") {
            pm->SetLayered(ParseBool(value));
        } else if (name == L"shadow") {
            pm->SetShadowEnabled(ParseBool(value));
        } else if (name == L"shadowimage") {
            pm->SetShadowImage(value);
        } else if (name == L"shadowtopleft") {
            if (ParseRect(value, rc)) corners.topLeft = CornerFromXywh(rc);
        } else if (name == L"shadowtopright") {
            if (ParseRect(value, rc)) corners.topRight = CornerFromXywh(rc);
        } else if (name == L"shadowbottomleft") {
            if (ParseRect(value, rc)) corners.bottomLeft = CornerFromXywh(rc);
        } else if (name == L"shadowbottomright") {
            if (ParseRect(value, rc)) corners.bottomRight = CornerFromXywh(rc);
        }
    }
    pm->SetShadowCorners(corners);
}

void AddFont(const pugi::xml_node& font, CPaintManagerUI* pm) {
    std::wstring face = font.attribute(L"name").value();
    // A missing or unparsable size gives 12. A missing flag attribute hands an empty string to
    // ParseBool.
    int size = ParseInt(font.attribute(L"size").value(), 12);
    bool bold = ParseBool(font.attribute(L"bold").value());
    bool italic = ParseBool(font.attribute(L"italic").value());
    bool underline = ParseBool(font.attribute(L"underline").value());
    int index = pm->AddFont(face, size, bold, italic, underline);
    // The index that AddFont returns is the one a "default" font passes to SetDefaultFont.
    if (ParseBool(font.attribute(L"default").value())) pm->SetDefaultFont(index);
}

bool IsSettingElement(const std::wstring& name) {
    // These elements never become controls. Of them, only Font is read, and only under a Window
    // root.
    return name == L"Font" || name == L"Default" || name == L"Image" || name == L"Include";
}

// Creates the controls for all element children of node; returns the first one.
CControlUI* BuildChildren(const pugi::xml_node& node, CControlUI* parent, IDialogBuilderCallback* callback) {
    CControlUI* first = nullptr;
    // GetInterface("Container") serves as the type test; a parent that is not a container gives
    // null.
    auto* container = parent ? static_cast<CContainerUI*>(parent->GetInterface(L"Container")) : nullptr;
    for (const pugi::xml_node& child : node.children()) {
        if (child.type() != pugi::node_element) continue;
        const std::wstring element = child.name();
        if (IsSettingElement(element)) continue;
        CControlUI* control = CDialogBuilder::CreateBuiltinControl(element);
        if (!control && callback) control = callback->CreateControl(element.c_str());
        // An unknown element is skipped with its whole subtree, because recursion happens only for
        // controls that were created.
        if (!control) continue; // unknown element: skipped with its children

        // Attributes are applied in document order, so a repeated name ends with its last value.
        // They are applied before the children are added.
        for (const pugi::xml_attribute& a : child.attributes()) control->SetAttribute(a.name(), a.value());
        // Recursion makes the new control the parent, so nested elements go into it.
        if (control->GetInterface(L"Container")) BuildChildren(child, control, callback);

        if (container) container->Add(control);
        else if (parent) { delete control; continue; }
        if (!first) first = control;
        // Without a parent, only the first element that yields a control is built; later siblings
        // are ignored.
        if (!parent) break; // a layout has one root control
    }
    return first;
}

} // namespace

CControlUI* CDialogBuilder::CreateBuiltinControl(const std::wstring& e) {
    if (e == L"Control") return new CControlUI;
    if (e == L"Container") return new CContainerUI;
    if (e == L"VerticalLayout") return new CVerticalLayoutUI;
    if (e == L"HorizontalLayout") return new CHorizontalLayoutUI;
    if (e == L"TabLayout") return new CTabLayoutUI;
    if (e == L"Label" || e == L"Text") return new CLabelUI;
    if (e == L"Button") return new CButtonUI;
    if (e == L"Option") return new COptionUI;
    if (e == L"CheckBox") return new CCheckBoxUI;
    if (e == L"Progress") return new CProgressUI;
    return nullptr;
}

CControlUI* CDialogBuilder::Create(const wchar_t* xmlName, IDialogBuilderCallback* callback, CPaintManagerUI* pm,
                                   CControlUI* parent) {
    // A null or empty name returns nullptr without touching the resources.
    if (!xmlName || !*xmlName) return nullptr;
    std::vector<uint8_t> bytes;
    if (!CPaintManagerUI::ReadResourceFile(xmlName, bytes)) return nullptr;
    return CreateFromBytes(bytes, callback, pm, parent);
}

CControlUI* CDialogBuilder::CreateFromBytes(const std::vector<uint8_t>& xml, IDialogBuilderCallback* callback,
                                            CPaintManagerUI* pm, CControlUI* parent) {
    if (xml.empty()) return nullptr;
    const uint8_t* data = xml.data();
    size_t size = xml.size();
    pugi::xml_encoding encoding = pugi::encoding_utf8;
    // The bytes FF FE select UTF-16 LE. EF BB BF is a UTF-8 BOM and is stripped. Anything else is
    // parsed as UTF-8.
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) encoding = pugi::encoding_utf16_le;
    else if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) { data += 3; size -= 3; }

    pugi::xml_document doc;
    // Malformed XML returns nullptr, and nothing has been applied to the manager by then.
    if (!doc.load_buffer(data, size, pugi::parse_default, encoding)) return nullptr;
    pugi::xml_node root = doc.document_element();
    if (!root) return nullptr;

    // Under a Window root, its children are the controls. Any other root is itself the control, so
    // building starts from the document node.
    if (std::wstring(root.name()) == L"Window") {
        // Without a manager, window settings and fonts are ignored, but the controls are still
        // built.
        if (pm) {
            ApplyWindowAttributes(root, pm);
            for (const pugi::xml_node& font : root.children(L"Font")) AddFont(font, pm);
        }
        return BuildChildren(root, parent, callback);
    }
    return BuildChildren(doc, parent, callback);
}

} // namespace UiLib
