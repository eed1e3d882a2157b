// Both frame decoders on any frame bytes of any length, with a curve set, rotation order
// and plotted actor taken from the input's first four bytes: nothing read past the given
// length, nothing stored for bad frames.
#include "app/tools/datavisualizer/datavltables.h"
#include "app/tools/datavisualizer/ytdatavlcanvaswidget.h"
#include "app/tools/datavisualizer/ytdatavldelegate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>

#include <cstddef>
#include <cstdint>
#include <vector>

// fontconfig (reached through the plot's fonts) keeps its configuration for the life of
// the process.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

namespace {

struct Plot {
    Plot()
    {
        static int argc = 1;
        static char name[] = "fuzz_datavl_frames";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Lives until the process ends, as the offscreen platform wants.
        static QApplication* app = new QApplication(argc, argv);
        (void)app;
        plot = new YTDataVlCanvasWidget;
        decoder = new YTDataVlDelegate(plot);
        plot->startRefresh();
    }
    YTDataVlCanvasWidget* plot = nullptr;
    YTDataVlDelegate* decoder = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Plot p;
    if (size < 4)
        return 0;
    const uint8_t joints = data[0], channels = data[1];
    p.decoder->setRotationOrder(int(data[2] % 8) - 1);  // -1 to 6: two orders outside the table
    p.decoder->setCurrentAvatar(int(data[3] % 3) - 1);
    p.plot->removeAllCurves();
    for (int source : {datavl::BvhSource, datavl::CalculationSource})
        for (int j = 0; j < datavl::kJointCount; ++j) {
            if (j % 8 != joints % 8 && j != 58)
                continue;
            const char* joint = source == datavl::BvhSource ? datavl::bvhJointName(j) : datavl::calcJointName(j);
            for (int g = 0; g < datavl::groupCount(source); ++g) {
                const datavl::ChannelGroup& gr = datavl::group(source, g);
                for (int c = 0; c < gr.components; ++c)
                    if (channels & (1u << ((gr.firstChannel + c) % 8)))
                        p.plot->addCurve(
                            QString::fromLatin1(joint) + gr.text + datavl::componentLabel(gr.labelStart + c));
            }
        }
    // An exact-size copy, so any read past it is seen by the address checker.
    std::vector<uint8_t> frame(data + 4, data + size);
    const int n = int(frame.size());
    p.decoder->onBvhFrame(
        reinterpret_cast<const zucore::solver::_tagBVH_PIPE_DATA_FRAME*>(frame.empty() ? nullptr : frame.data()), n);
    p.decoder->onCalculationFrame(
        reinterpret_cast<const zucore::solver::_tagQVX_PIPE_DATA_FRAME*>(frame.empty() ? nullptr : frame.data()), n);
    // No event loop runs here: the legend's labels of the curves just removed, handed to it
    // for deletion, go now, or every input would leave its labels behind.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
