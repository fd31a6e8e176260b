/*
 * Builds the objects that turn one property of a record into display text. The factory picks a
 * converter by property id; the caller owns it and can apply it to many records, since it keeps no
 * record itself. Most properties only name a getter, which a shared template wraps, and the others
 * carry a small function with their own rule for a missing value. A value that is not known gives
 * an empty text, not an error.
 */
#include "browser/BbContentsToString.h"

#include <utility>

#include "browser/BbContents.h"
#include "browser/XfApplication.h"

namespace browser::BbContentsToString {

namespace {

// A converter made of a function of the record.
template <class Function>
class FunctionConverter final : public IConverter {
public:
    explicit FunctionConverter(Function function) : m_function(std::move(function)) {}
    XpString convert(const BbContents& contents) const override { return m_function(contents); }

private:
    Function m_function;
};

// Lets the compiler deduce the type of the lambda, which has no name that could be written as a
// template argument.
template <class Function>
std::unique_ptr<IConverter> make(Function function)
{
    return std::make_unique<FunctionConverter<Function>>(std::move(function));
}

// Date, a blank and the time with seconds.
template <class Getter>
std::unique_ptr<IConverter> dateConverter(Getter getter)
{
    // The member pointer is captured by value because the converter outlives this call.
    return make([getter](const BbContents& contents) { return (contents.*getter)().Format(0, 2, false); });
}

// For getters whose result is already the finished text.
template <class Getter>
std::unique_ptr<IConverter> textConverter(Getter getter)
{
    return make([getter](const BbContents& contents) { return (contents.*getter)(); });
}

} // namespace

// Returns null for an id without a converter, so the result must be tested before use. The second
// argument has no influence.
std::unique_ptr<IConverter> createConverter(int32_t id, int32_t)
{
    switch (id) {
    case bbPropertyMake:
        return textConverter(&BbContents::getCameraMake);
    case bbPropertyModel:
        return textConverter(&BbContents::getCameraModel);
    case bbPropertyFNumber:
        return textConverter(&BbContents::getFNumberText);
    case bbPropertyIsoSpeed:
        return make([](const BbContents& contents) {
            XpString text;
            const int32_t iso = contents.getIsoSpeed();
            // Zero or less counts as no speed, so the text stays empty instead of reading "ISO 0".
            if (iso > 0)
                text.Format(u"ISO %d", iso);
            return text;
        });
    case bbPropertyDateTimeOriginal:
        return dateConverter(&BbContents::getDateTimeOriginal);
    case bbPropertyExposureTime:
        return textConverter(&BbContents::getExposureTimeText);
    case bbPropertyFocalLength:
        return textConverter(&BbContents::getFocalLengthText);
    case bbPropertyDisplayName:
        return textConverter(&BbContents::getDisplayName);
    case bbPropertyFileType:
        return make([](const BbContents& contents) {
            return BbContentsPropertyHelper::fileTypeText(contents.getFileType(), contents.getPath());
        });
    case bbPropertyModificationDate:
        return dateConverter(&BbContents::getModificationDate);
    case bbPropertyCreationDate:
        return dateConverter(&BbContents::getCreationDate);
    case bbPropertyImageSize:
        return make([](const BbContents& contents) {
            int32_t width = 0;
            int32_t height = 0;
            if (!contents.getImageSize(&width, &height))
                return XpString();
            return formatBrowserString(u"StringFormat/SizeTimesSize", width, height);
        });
    case bbPropertyFlash:
        return make([](const BbContents& contents) {
            const int32_t flash = contents.getFlash();
            // A negative value means that nothing is known about the flash, which differs from a
            // flash that was not used.
            if (flash < 0)
                return XpString();
            // Only bit 0 tells whether the flash fired; the higher bits carry other details. So 25
            // (binary 11001) gives Used and 24 gives NotUsed.
            return getBrowserString((flash & 1) ? u"InformationPanel/Flash/Used" : u"InformationPanel/Flash/NotUsed");
        });
    default:
        return nullptr;
    }
}

} // namespace browser::BbContentsToString
