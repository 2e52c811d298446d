/*
 * Checks the scenario window's built-in pictures and the face bitmap it loads at start. A fixture
 * opens the scenario window before each test and closes it after. pictures() checks the two
 * generated pictures pixel by pixel and which face elements stretch them. The other tests close
 * the window, point the program folder at a temporary one, and reopen it. When the face bitmap
 * there is missing or damaged, they expect the built-in start face, a logged warning and no
 * message box.
 */
#include "../common/unprivileged.h"
#include "benutzerofixture.h"

#include "pictures.h"

#include <QRegularExpression>
#include <QTemporaryDir>

// The scenario window's pictures and face bitmaps, drawn when the data lacks them, damaged ones
// left out.
class TestBenutzeroFaces : public BenutzeroFixture {
    Q_OBJECT
private slots:
    // Every test starts with a freshly opened scenario window in m_w; the tests that reopen it
    // replace m_w themselves.
    void init() { openScenario(); }
    void cleanup() { closeScenario(); }

    void pictures();
    void startFaceWithoutData();
    void damagedFace_data();
    void damagedFace();
};

void TestBenutzeroFaces::pictures()
{
    // Both generated pictures are 64 by 32 with a transparent top-left corner, and more than 20 of
    // their pixels are pure red.
    for (const QImage &img : {scenario::ellipsePicture(), scenario::wavePicture()}) {
        QCOMPARE(img.size(), QSize(64, 32));
        QCOMPARE(img.pixelColor(0, 0).alpha(), 0);
        int red = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                red += img.pixelColor(x, y) == QColor(255, 0, 0) ? 1 : 0;
        QVERIFY(red > 20);
    }
    // Six of the seven named elements stretch their picture; under4 keeps the wave at its own
    // size.
    for (FaceElement *e : {element(m_w, "marker1"), element(m_w, "marker2"), element(m_w, "marker3"),
                           element(m_w, "under1"), element(m_w, "under2"), element(m_w, "under3")})
        QVERIFY(e->stretched());
    QVERIFY(!element(m_w, "under4")->stretched());
    QCOMPARE(element(m_w, "under4")->picture(), scenario::wavePicture());
    QCOMPARE(element(m_w, "marker1")->picture(), scenario::ellipsePicture());

    // under4 shows the left half of the wave, unscaled.
    play(QStringLiteral("m3-"));
    // The grabbed face is compared with the wave's left 32 columns, shifted by (113, 14).
    const QImage shown = faceOf(m_w)->grab().toImage();
    const QImage wave = scenario::wavePicture();
    for (int x = 0; x < 32; ++x) {
        for (int y = 0; y < 32; ++y) {
            // Only fully opaque wave pixels must come out pure red; partly transparent edge pixels
            // are skipped.
            if (wave.pixelColor(x, y).alpha() == 255)
                QCOMPARE(shown.pixelColor(113 + x, 14 + y), QColor(255, 0, 0));
        }
    }
}

void TestBenutzeroFaces::startFaceWithoutData()
{
    // The temporary folder stays empty, so the reopened window finds no face bitmap under it.
    QTemporaryDir empty;
    datafiles::setProgramDir(empty.path());
    // Closing and settling before reopening makes openWindow build a new window that reads the new
    // program folder.
    m_w->closeForm();
    ScenarioFixture::settle();
    m_w = m_fx->openWindow();
    // The window still names the file it wanted; only the bitmap shown falls back to the start
    // face of 1024 by 744.
    QCOMPARE(m_w->faceFile(), QStringLiteral("data/SzenGui/SzenGUI2.BMP"));
    QCOMPARE(scenario::startFace().size(), QSize(1024, 744));
    QCOMPARE(faceOf(m_w)->face(), scenario::startFace());
}

void TestBenutzeroFaces::damagedFace_data()
{
    QTest::addColumn<QString>("damage");
    // Compared as escaped literal text, so the pattern matches this text anywhere in the warning.
    QTest::addColumn<QString>("logged"); // a pattern of the warning in pelarix.data
    QTest::newRow("cut short") << "cut"
                               << "SzenGUI2.BMP: cut short";
    QTest::newRow("garbage") << "garbage"
                             << "SzenGUI2.BMP: not a readable bitmap";
    QTest::newRow("unreadable") << "unreadable"
                                << "SzenGUI2.BMP: cannot be read";
}

// A face bitmap that is cut short (Qt would paint the rest black), is no bitmap or cannot be
// read is handled like a missing one: the face shown before stays; the log names the file.
void TestBenutzeroFaces::damagedFace()
{
    QFETCH(QString, damage);
    QFETCH(QString, logged);
    if (damage == QLatin1String("unreadable"))
        UNPRIVILEGED_CASE();
    // Each row gets its own copy of the build's face bitmap, damaged in one of three ways.
    QTemporaryDir program;
    QVERIFY(QDir().mkpath(program.filePath(QStringLiteral("data/SzenGui"))));
    const QString face = program.filePath(QStringLiteral("data/SzenGui/SzenGUI2.BMP"));
    QVERIFY(QFile::copy(buildDir() + QStringLiteral("/data/SzenGui/SzenGUI2.BMP"), face));
    QFile file(face);
    // The copy is made owner-readable and writable, so the resize and the write below work
    // whatever permissions it came with.
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    if (damage == QLatin1String("cut")) {
        // Keeps the first half of the bytes: a 3000-byte file becomes 1500 bytes.
        QVERIFY(file.resize(file.size() / 2));
    } else if (damage == QLatin1String("garbage")) {
        QVERIFY(file.open(QIODevice::WriteOnly));
        // WriteOnly truncates the file, which then holds only 4000 identical bytes and no bitmap
        // header.
        file.write(QByteArray(4000, '\x5a'));
        file.close();
    } else {
        // No permission bits at all, so an ordinary user can no longer open the file.
        QVERIFY(file.setPermissions({}));
    }
    datafiles::setProgramDir(program.path());
    m_w->closeForm();
    ScenarioFixture::settle();
    // Registered before the window opens because the warning is emitted while the face loads; if
    // it never comes, the test fails.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(logged)));
    m_w = m_fx->openWindow();
    QCOMPARE(m_w->faceFile(), QStringLiteral("data/SzenGui/SzenGUI2.BMP"));
    QCOMPARE(faceOf(m_w)->face(), scenario::startFace());
    // The damaged bitmap is only logged, never reported in a message box.
    QVERIFY(m_fx->messages.seen.isEmpty());
}

QTEST_MAIN(TestBenutzeroFaces)
#include "test_benutzero_faces.moc"
