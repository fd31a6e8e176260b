#pragma once
// The desktop's clipboard as the suite's clipboard (XpClipboard), and the
// MIME types under which the suite's formats travel.
//
// The application object installs a UiClipboard for its lifetime, so that
// copy and paste reach other programs. Each format name travels under the
// MIME type uiMimeTypeOfFormat gives it. Putting data on the clipboard
// replaces everything it held. Any thread may use it: calls made off the
// user-interface thread are carried out there (a sent call through the task
// bridge), and fail when no bridge serves.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <QString>

#include "platform/XpClipboard.h"

// A name with a '/' is a MIME type and stays as it is ("text/uri-list");
// any other name becomes "application/x-" and the name in lower case, each
// run of other characters than ASCII letters and digits turned into one '-'
// ("vizeRawApp_Clipboard" travels as "application/x-vizerawapp-clipboard").
// Empty for an empty name.
QString uiMimeTypeOfFormat(std::string_view format);

class UiClipboard final : public XpClipboard {
public:
    UiClipboard() = default;

    bool SetData(std::string_view format, const void* data, std::size_t size) override;
    bool GetData(std::string_view format, std::vector<std::uint8_t>& data) override;
    bool HasFormat(std::string_view format) override;
};
