// The details of CUPS queues that Qt's print support does not give: the
// device URI, the media types and sources, and the colour profiles that the
// queue's options name.
//
// The colour profiles of a queue exist only as "cupsICCProfile" entries of
// its PPD, and the PPD interface of libcups is marked deprecated (in favour
// of the IPP attributes, which have no profiles); this file is the one user
// of it, hence the pragma below.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/XpPrintProvider.h"

XpPrintQueueDirectory::~XpPrintQueueDirectory() = default;

namespace {

// Constructing a std::string from a null pointer is undefined, and libcups returns null for an
// option or value that is absent.
std::string text(const char* value)
{
    return value ? std::string(value) : std::string();
}

std::string cupsDataFolder()
{
    // A relative value is ignored, as it would depend on the current folder.
    const char* folder = std::getenv("CUPS_DATADIR");
    return folder && folder[0] == '/' ? std::string(folder) : std::string("/usr/share/cups");
}

// Both outputs are cleared first, so a PPD without the option yields an empty list and no default
// rather than the values of an earlier read.
void readPpdChoices(ppd_file_t* ppd, const char* keyword, std::vector<XpPrintChoice>& choices,
                    std::string& defaultChoice)
{
    choices.clear();
    defaultChoice.clear();
    const ppd_option_t* option = ppdFindOption(ppd, keyword);
    if (!option)
        return;
    for (int i = 0; i < option->num_choices; ++i) {
        const ppd_choice_t& choice = option->choices[i];
        // The text is a character array inside the choice and so cannot be null, only empty; the
        // keyword is then shown in its place.
        choices.push_back({choice.choice, choice.text[0] ? choice.text : choice.choice});
    }
    defaultChoice = option->defchoice;
}

// "q1.q2.q3" of a profile entry; missing parts are empty.
XpPrintColorProfile profileOf(std::string_view qualifiers, const std::string& file)
{
    // "RGB..600dpi" gives "RGB", "" and "600dpi". When no dot is left, substr takes the whole rest
    // and the remaining parts stay empty; anything after a third dot is ignored.
    std::array<std::string, 3> parts;
    for (std::string& part : parts) {
        const std::size_t dot = qualifiers.find('.');
        part = std::string(qualifiers.substr(0, dot));
        qualifiers = dot == std::string_view::npos ? std::string_view() : qualifiers.substr(dot + 1);
    }
    // An entry without a leading slash is looked up in the profiles folder of the CUPS data.
    const std::string path = file.starts_with('/') ? file : cupsDataFolder() + "/profiles/" + file;
    return {parts[0], parts[1], parts[2], path};
}

// The values of an IPP attribute the queue supports, with their texts, and
// its default; for queues without a PPD.
void readSupported(cups_dest_t* dest, cups_dinfo_t* info, const char* name, std::vector<XpPrintChoice>& choices,
                   std::string& defaultChoice)
{
    choices.clear();
    defaultChoice.clear();
    // The attribute belongs to info and lives as long as it does. It is not freed here, and its
    // strings are copied into the choices.
    ipp_attribute_t* supported = cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, name);
    for (int i = 0; supported && i < ippGetCount(supported); ++i) {
        const char* value = ippGetString(supported, i, nullptr);
        // ippGetString gives null for a value that is not a string; such values are left out.
        if (!value)
            continue;
        const char* shown = cupsLocalizeDestValue(CUPS_HTTP_DEFAULT, dest, info, name, value);
        choices.push_back({value, shown ? shown : value});
    }
    if (ipp_attribute_t* standard = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, name))
        defaultChoice = text(ippGetString(standard, 0, nullptr));
}

class CupsQueueDirectory final : public XpPrintQueueDirectory {
public:
    // False means only that no queue has this name. A queue whose PPD and attributes both cannot
    // be had still returns true, with just its device URI filled in.
    bool ReadQueue(const std::string& name, XpPrintQueueDetails& details) override
    {
        details = XpPrintQueueDetails{};
        cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr);
        if (!dest)
            return false;
        details.deviceUri = text(cupsGetOption("device-uri", dest->num_options, dest->options));

        // An empty name makes cupsGetPPD3 create a temporary file and write its path here. The
        // zero time asks for the file unconditionally, so the answer is not "not modified".
        char ppd[1024] = "";
        time_t modified = 0;
        if (cupsGetPPD3(CUPS_HTTP_DEFAULT, name.c_str(), &modified, ppd, sizeof ppd) == HTTP_STATUS_OK) {
            xpReadPpdDetails(ppd, details);
            ::unlink(ppd); // a copy (or a link to the server's file) made for us
        } else if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
            // The attributes carry no profiles, so colorModel and colorProfiles stay empty on this
            // path and ColorProfileFor finds nothing.
            readSupported(dest, info, "media-type", details.mediaTypes, details.defaultMediaType);
            readSupported(dest, info, "media-source", details.mediaSources, details.defaultMediaSource);
            cupsFreeDestInfo(info);
        }
        cupsFreeDests(1, dest);
        return true;
    }
};

} // namespace

// An id is the choice's position plus kFirstChoiceId. IdOf and ColorProfileFor count the same way,
// so ids hold only as long as the list keeps its order.
void XpPrintQueueDetails::ListChoices(const std::vector<XpPrintChoice>& choices,
                                      std::vector<XpPrintMediaInfo>& media)
{
    media.clear();
    for (std::size_t i = 0; i < choices.size(); ++i)
        media.push_back({kFirstChoiceId + static_cast<uint32_t>(i), choices[i].text});
}

// Returns 0 when no choice has the keyword; of equal keywords the first one counts.
uint32_t XpPrintQueueDetails::IdOf(const std::vector<XpPrintChoice>& choices, const std::string& keyword)
{
    const auto found = std::find_if(choices.begin(), choices.end(),
                                    [&](const XpPrintChoice& choice) { return choice.keyword == keyword; });
    return found == choices.end() ? 0 : kFirstChoiceId + static_cast<uint32_t>(found - choices.begin());
}

std::string XpPrintQueueDetails::ColorProfileFor(uint32_t mediaTypeId, int32_t resolution) const
{
    // The lower bound is tested first because the unsigned subtraction would wrap for smaller ids.
    // An unknown id leaves the medium empty, and then only profiles that name no medium can match.
    const std::string media = mediaTypeId >= kFirstChoiceId && mediaTypeId - kFirstChoiceId < mediaTypes.size()
                                  ? mediaTypes[mediaTypeId - kFirstChoiceId].keyword
                                  : std::string();
    // A resolution of 600 is accepted as "600dpi" or "600x600dpi"; an unequal pair such as
    // "1200x600dpi" does not match.
    const std::string dpi = std::to_string(resolution) + "dpi";
    const std::string squareDpi = std::to_string(resolution) + "x" + dpi;
    const auto matches = [](const std::string& qualifier, const std::string& value) {
        return qualifier.empty() || qualifier == value;
    };
    const XpPrintColorProfile* best = nullptr;
    int bestWeight = -1;
    for (const XpPrintColorProfile& profile : colorProfiles) {
        if (!matches(profile.colorModel, colorModel) || !matches(profile.mediaType, media) ||
            !(profile.resolution.empty() || profile.resolution == dpi || profile.resolution == squareDpi))
            continue;
        // The weights 4, 2 and 1 rank the qualifiers: a matching colour model (4) beats medium and
        // resolution together (2 + 1 = 3).
        const int weight = (profile.colorModel.empty() ? 0 : 4) + (profile.mediaType.empty() ? 0 : 2) +
                           (profile.resolution.empty() ? 0 : 1);
        // The strict comparison keeps the first of equally specific profiles. Starting at -1 lets
        // a profile without qualifiers, of weight 0, win when nothing better matches.
        if (weight > bestWeight) {
            best = &profile;
            bestWeight = weight;
        }
    }
    return best ? best->path : std::string();
}

// Fills in what the PPD knows and leaves the device URI alone. If the file cannot be opened,
// details is not touched.
bool xpReadPpdDetails(const std::string& ppdPath, XpPrintQueueDetails& details)
{
    ppd_file_t* ppd = ppdOpenFile(ppdPath.c_str());
    if (!ppd)
        return false;
    readPpdChoices(ppd, "MediaType", details.mediaTypes, details.defaultMediaType);
    readPpdChoices(ppd, "InputSlot", details.mediaSources, details.defaultMediaSource);
    const ppd_option_t* color = ppdFindOption(ppd, "ColorModel");
    details.colorModel = color ? color->defchoice : "";
    details.colorProfiles.clear();
    // ppdFindNextAttr continues from a position kept inside the PPD, so no other attribute search
    // may run on it within this loop.
    for (ppd_attr_t* entry = ppdFindAttr(ppd, "cupsICCProfile", nullptr); entry;
         entry = ppdFindNextAttr(ppd, "cupsICCProfile", nullptr)) {
        // name, "q1.q2.q3" qualifiers, display text, profile file
        const auto& [name, qualifiers, text, file] = *entry;
        // The first three members are arrays, but the last is a pointer and may be null.
        if (file && file[0])
            details.colorProfiles.push_back(profileOf(qualifiers, file));
    }
    ppdClose(ppd);
    return true;
}

bool xpCupsServerAnswers()
{
    // Blocking connection with a time limit of 2000 ms. Only the connection is tested; no request
    // is sent.
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 2000, nullptr);
    if (!http)
        return false;
    httpClose(http);
    return true;
}

std::shared_ptr<XpPrintQueueDirectory> xpCreateCupsQueueDirectory()
{
    return std::make_shared<CupsQueueDirectory>();
}
