#pragma once
// A folder of generated images for pellora's window tests: a .VZK, a .QM2
// and a .QMT file and a JPEG, each of one flat colour of its own, of a few
// sizes and orientations, and an "/input" list naming them.

#include <string>
#include <vector>

#include "base/XpIniElement.h"
#include "base/XpResult.h"
#include "base/XpString.h"
#include "fixtures/JpegMaker.h"
#include "fixtures/XpTempDir.h"
#include "fixtures/raw/RawFileWriter.h"
#include "fixtures/raw/RawMosaic.h"

namespace pellora_test {

struct RunImage {
    std::string name;
    uint8_t red, green, blue;
};

// The images and their colours (sRGB, as a picture shows them).
inline const std::vector<RunImage>& runImages()
{
    static const std::vector<RunImage> images = {
        {"red.VZK", 200, 40, 40}, {"green.QM2", 40, 170, 60}, {"blue.QMT", 50, 70, 200}, {"yellow.jpg", 230, 200, 30}};
    return images;
}

// Writes the "/input" list naming the paths as folder/listName: 0, or the
// code of the write.
inline XpResult writeRunList(const xpfixtures::XpTempDir& folder, const std::string& listName,
                             const std::vector<XpString>& paths)
{
    XpIniDict dict;
    dict.Add(u"ContentsGroupList", XP_INI_ARRAY);
    dict.Add(u"ContentsGroupList/0", XP_INI_DICT);
    dict.Add(u"ContentsGroupList/0/ContentsList", XP_INI_ARRAY);
    dict.Add(u"ContentsGroupList/0/ContentsList/0", XP_INI_DICT);
    dict.Add(u"ContentsGroupList/0/ContentsList/0/Files", XP_INI_ARRAY);
    XpIniElement* files = dict.Find(u"ContentsGroupList/0/ContentsList/0/Files");
    for (const XpString& path : paths)
        files->Insert(files->Count(), XP_INI_STRING, path);
    return dict.Save(folder.Path(listName).GetString());
}

// Writes the images into folder/sub and answers their paths; the list file
// (a property list for "/input") is written as folder/listName.
inline std::vector<XpString> writeRunFolder(const xpfixtures::XpTempDir& folder, const std::string& sub,
                                            const std::string& listName)
{
    std::vector<XpString> paths;
    const auto linear = [](uint8_t v) {
        return uint16_t(xpfixtures::kRawWhite * std::pow(v / 255.0, 2.2) + 0.5);
    };
    int index = 0;
    for (const RunImage& image : runImages()) {
        const std::string path = sub + "/" + image.name;
        if (image.name.ends_with(".jpg")) {
            xpfixtures::JpegRecipe recipe;
            recipe.width = 120;
            recipe.height = 90;
            const RunImage colour = image;
            recipe.pixel = [colour](int, int, uint8_t rgb[3]) {
                rgb[0] = colour.red;
                rgb[1] = colour.green;
                rgb[2] = colour.blue;
            };
            paths.push_back(folder.WriteBytes(path, xpfixtures::MakeJpeg(recipe)));
            continue;
        }
        xpfixtures::RawFileOptions options;
        options.format = image.name.ends_with(".VZK")   ? xpfixtures::RawFormat::Vzk
                         : image.name.ends_with(".QM2") ? xpfixtures::RawFormat::Qm2
                                                        : xpfixtures::RawFormat::Qmt;
        options.modelCode = options.format == xpfixtures::RawFormat::Vzk ? 258 : 1;
        options.width = index == 1 ? 192 : 256;
        options.height = index == 1 ? 256 : 192;
        options.orientation = index == 2 ? 3 : 1;
        xpfixtures::RgbImage rgb;
        rgb.width = options.width;
        rgb.height = options.height;
        rgb.rgb.resize(size_t(rgb.width) * rgb.height * 3);
        for (size_t i = 0; i < rgb.rgb.size(); i += 3) {
            rgb.rgb[i] = linear(image.red);
            rgb.rgb[i + 1] = linear(image.green);
            rgb.rgb[i + 2] = linear(image.blue);
        }
        const xpfixtures::RawFile file = xpfixtures::WriteRawFile(options, xpfixtures::MosaicFromRgb(rgb, options.cfa));
        if (!file.error.empty())
            return {};
        paths.push_back(folder.WriteBytes(path, file.bytes));
        ++index;
    }

    writeRunList(folder, listName, paths);
    return paths;
}

} // namespace pellora_test
