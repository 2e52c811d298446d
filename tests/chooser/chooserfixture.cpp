/*
 * Shared helpers for the chooser tests: a colour pixel count, and a fixture whose frame builds
 * plain captioned MdiForms for the access kinds, recording each one made. startCase and endCase
 * bracket each test. makeFrame must follow startCase, because the frame's work path lies inside
 * the temporary directory startCase creates.
 */
#include "chooserfixture.h"

#include "fonts.h"
#include "mdiform.h"

namespace choosertest {

int countNear(const QImage &image, const QColor &color, int tolerance)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts only if it is nearly opaque and every channel is within tolerance.
            // With colour (0,128,0) and tolerance 20, the pixel (10,140,5) counts.
            if (c.alpha() > 200 && std::abs(c.red() - color.red()) <= tolerance
                && std::abs(c.green() - color.green()) <= tolerance && std::abs(c.blue() - color.blue()) <= tolerance)
                ++n;
        }
    return n;
}

void ChooserFixture::prepare()
{
    installFontSubstitutions();
    datafiles::setProgramDir(buildDir());
}

void ChooserFixture::startCase()
{
    m_dir = new QTemporaryDir;
    m_messages = new MessageRecorder;
    m_created.clear();
}

void ChooserFixture::endCase()
{
    // data() is null if no frame was made or it was already destroyed, and deleting null does
    // nothing. The frame goes before the directory holding its work path.
    delete m_frame.data();
    delete m_messages;
    delete m_dir;
}

TWendmark *ChooserFixture::makeFrame()
{
    m_frame = new TWendmark(workPath());
    const struct {
        TWendmark::Access kind;
        const char *caption;
    } kinds[] = {{TWendmark::Access::Szenario, "Szenario-Benutzeroberfläche"},
                 {TWendmark::Access::Struktogramm, "Struktogramm"},
                 {TWendmark::Access::Buchinhalt, "Buchinhalt"}};
    for (const auto &k : kinds) {
        const QString caption = QString::fromUtf8(k.caption);
        m_frame->setAccessFactory(k.kind, [this, caption](TWendmark *frame) {
            auto *form = new MdiForm(frame, nullptr, QStringLiteral("Dummy"));
            form->setCaption(caption);
            form->showForm();
            // Records each form the factory builds, so tests can tell whether a button made a
            // window or reused one.
            m_created << caption;
            return form;
        });
    }
    return m_frame;
}

} // namespace choosertest
