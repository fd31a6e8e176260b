#include "base/XpPipeMessage.h"

#include <gtest/gtest.h>

TEST(XpPipeMessageTest, PercentCodecAndQuery)
{
    EXPECT_EQ(percentEncode(u"a b#c%d&e?f/g:h\u00e9"), XpString(u"a%20b%23c%25d%26e%3Ff%2Fg%3Ah\u00e9"));
    EXPECT_EQ(percentDecode(u"a%20b%2f%ZZ%4"), XpString(u"a b/%ZZ%4")) << "only '%' with two hex digits";
    EXPECT_EQ(percentDecode(u"%41%4"), XpString(u"A%4"));
    EXPECT_EQ(queryStripParams(u"p?x=1"), XpString(u"p"));
    EXPECT_EQ(queryGetParam(u"p?Command=2&Version=-1", u"Version"), XpString(u"-1"));
    EXPECT_EQ(queryGetParam(u"p?Command=2&Version=-1", u"Ver"), XpString());
    EXPECT_EQ(queryGetParam(u"pVersion=3", u"Version"), XpString()) << "only after '?' or '&'";

    const PipeMessage m{u"/photos/a&b=c?.qm2", 2, -1};
    EXPECT_EQ(encodePipeMessage(m), XpString(u"%2Fphotos%2Fa%26b%3Dc%3F.qm2?Command=2&Version=-1"));
    const PipeMessage back = decodePipeMessage(encodePipeMessage(m));
    EXPECT_EQ(back.path, m.path);
    EXPECT_EQ(back.command, 2);
    EXPECT_EQ(back.version, -1);
    const PipeMessage bare = decodePipeMessage(u"%2Fx.qm2");
    EXPECT_EQ(bare.path, XpString(u"/x.qm2"));
    EXPECT_EQ(bare.version, 0);
    EXPECT_EQ(decodePipeMessage(u"x?Version=abc").version, 0);
}
