// The export failure reasons as the dialog shows them: every phrase the exporters write is
// shown in Chinese under the Chinese translation, with its names, paths and numbers kept.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <QTranslator>

#include "app/export/exportreasons.h"

namespace exportreasons_test {

struct Case {
    const char* reason;
    const char* shown;
};

TEST(ExportReasons, EveryPhraseIsShownInChineseWithItsNamesKept)
{
    int argc = 1;
    char name[] = "exportreasons_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QTranslator zh;
    ASSERT_TRUE(zh.load(QStringLiteral(VS_BINARY_DIR "/bin/lang/zh_cn.qm")));
    QCoreApplication::installTranslator(&zh);

    const Case cases[] = {
        {"the export was cancelled", "导出已取消"},
        {"/out/Take_Char00.bvh already exists", "/out/Take_Char00.bvh 已存在"},
        {"cannot create a file in /out: Permission denied", "无法在 /out 中创建文件：Permission denied"},
        {"cannot write the frame count again", "无法再次写入帧数"},
        {"cannot write /out/c.txt: No space left on device", "无法写入 /out/c.txt：No space left on device"},
        {"3 frames were dropped for their value count (186 where the skeleton has 180 channels); "
         "2 frames were dropped as cut short",
            "3 帧因数值个数不符被丢弃（该帧有 186 个数值，骨架有 180 个通道）；2 帧因不完整被丢弃"},
        {"the solver wrote no file for this actor", "求解器没有为该角色写出文件"},
        // A phrase of no exporter's is shown as it came.
        {"something else", "something else"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exportreasons::translated(QString::fromUtf8(c.reason)).toStdString(), c.shown) << c.reason;

    // Without the translation the reasons stay as the exporters wrote them.
    QCoreApplication::removeTranslator(&zh);
    for (const Case& c : cases)
        EXPECT_EQ(exportreasons::translated(QString::fromUtf8(c.reason)).toStdString(), c.reason);
}

}  // namespace exportreasons_test
