#include "framework/BfDocumentPath.h"

#include <vector>

XpString bfDocumentIdentity(const XpString& path)
{
    const int32_t length = path.GetLength();
    if (length == 0)
        return path;
    const char16_t* text = path.GetString();
    const bool absolute = text[0] == u'/';
    std::vector<XpString> steps;
    int32_t leadingUps = 0;  // ".." steps a relative path cannot take away
    int32_t i = 0;
    while (i < length) {
        while (i < length && text[i] == u'/')
            ++i;
        const int32_t start = i;
        while (i < length && text[i] != u'/')
            ++i;
        if (i == start)
            break;
        const XpString step(text + start, i - start);
        if (step == u".")
            continue;
        if (step == u"..") {
            if (!steps.empty())
                steps.pop_back();
            else if (!absolute)
                ++leadingUps;
            continue;
        }
        steps.push_back(step);
    }
    XpString result;
    if (absolute)
        result += u"/";
    for (int32_t up = 0; up < leadingUps; ++up) {
        if (up > 0)
            result += u"/";
        result += u"..";
    }
    for (std::size_t n = 0; n < steps.size(); ++n) {
        if (n > 0 || leadingUps > 0)
            result += u"/";
        result += steps[n];
    }
    if (result.IsEmpty())
        result = u".";
    return result;
}

bool bfSameDocumentPath(const XpString& a, const XpString& b)
{
    return bfDocumentIdentity(a) == bfDocumentIdentity(b);
}

bool BfDocumentPathLess::operator()(const XpString& a, const XpString& b) const
{
    return bfDocumentIdentity(a) < bfDocumentIdentity(b);
}
