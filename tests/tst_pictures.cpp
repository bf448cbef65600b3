/*
 * Checks that every picture the screens load is embedded at the size its screen shows it. It also
 * checks that, at a device pixel ratio of 2, the Pictures accessors return pixmaps with twice
 * those pixels and ratio 2. The window icons must carry a drawn image for each listed size, and
 * the marked drawing must keep the plain drawing's machine in place. initMain sets the scale
 * factor before the application object exists, so every test here runs at scale 2. Each data
 * function builds its rows from fixed sizes or from the guide placement tables, and its test
 * function reads one row at a time with QFETCH.
 */
#include "resources/Pictures.h"
#include "screens/help/GuidePictures.h"

#include <QImage>
#include <QtTest>

// Every picture the screens load, embedded in the program at the size its screen shows it.
// The program runs here on a screen at scale 2, as on a high-DPI monitor.
class TestPictures : public QObject {
    Q_OBJECT
  public:
    // QT_SCALE_FACTOR is read when the application starts, so it has to be set here, before
    // QTEST_MAIN creates the application; set any later it would leave the ratio at 1, and
    // sharpAtScaleTwo would fail at its first compare.
    static void initMain() { qputenv("QT_SCALE_FACTOR", "2"); }

  private slots:
    void embeddedAtItsSize_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        struct Row {
            const char *Name;
            QSize Size;
        };
        // Sizes are in image pixels as the files are stored; a name the resources do not hold
        // yields a null QImage, which the test reports by name before comparing sizes.
        const Row rows[] = {
            {"icons/tapping-setup-32.png", {32, 32}},
            {"help-icon-16.png", {16, 16}},
            {"help-icon-32.png", {32, 32}},
            {"help-icon-48.png", {48, 48}},
            {"help-form-icon-16.png", {16, 16}},
            {"help-form-icon-32.png", {32, 32}},
            {"logo.png", {246, 36}},
            {"drawing.png", {685, 284}},
            {"drawing-marked.png", {685, 284}},
            {"guide/pc-00.png", {229, 240}},
            {"guide/pc-01.png", {229, 240}},
            {"guide/pc-02.png", {208, 167}},
            {"guide/pc-03.png", {207, 166}},
            {"guide/pc-04.png", {208, 166}},
            {"guide/pc-05.png", {207, 166}},
            {"guide/pc-06.png", {207, 166}},
            {"guide/pc-07.png", {229, 240}},
            {"guide/pc-08.png", {229, 240}},
            {"guide/pc-09.png", {229, 240}},
            {"guide/pc-10.png", {229, 240}},
            {"guide/pc-11.png", {229, 240}},
            {"guide/machine-00.png", {256, 192}},
            {"guide/machine-01.png", {256, 192}},
            {"guide/machine-02.png", {256, 192}},
            {"guide/machine-03.png", {256, 192}},
            {"guide/machine-04.png", {256, 192}},
            {"guide/machine-05.png", {256, 192}},
            {"guide/machine-06.png", {256, 192}},
            {"guide/machine-07.png", {256, 192}},
        };
        for (const Row &row : rows)
            QTest::newRow(row.Name) << QString::fromLatin1(row.Name) << row.Size;
    }
    void embeddedAtItsSize() {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        // The ":/pictures/" prefix reads from the Qt resource system rather than the disk, so this
        // checks what is built into the program.
        const QImage picture(QStringLiteral(":/pictures/") + name);
        QVERIFY2(!picture.isNull(), qPrintable(name));
        QCOMPARE(picture.size(), size);
    }

    // What the screens receive at scale 2: the twice-size drawing, shown at its usual size.
    void sharpAtScaleTwo_data() {
        QTest::addColumn<QPixmap>("picture");
        QTest::addColumn<QSize>("size");
        QTest::newRow("help icon") << Pictures::HelpIcon() << QSize(32, 32);
        QTest::newRow("logo") << Pictures::Logo() << QSize(246, 36);
        QTest::newRow("drawing") << Pictures::Drawing(false) << QSize(685, 284);
        QTest::newRow("drawing with the working area") << Pictures::Drawing(true) << QSize(685, 284);
        // Both loops run through the last step inclusive; each PC guide step takes its own size
        // from PcGuidePictures, while every machine guide step shares the one size in
        // MachineGuidePicture.
        for (int step = 0; step <= PcGuideLast; ++step) {
            const GuidePicturePlace &place = PcGuidePictures[std::size_t(step)];
            QTest::addRow("PC guide step %d", step)
                << Pictures::PcGuide(step) << QSize(place.WidthPx, place.HeightPx);
        }
        for (int step = 0; step <= MachineGuideLast; ++step)
            QTest::addRow("machine guide step %d", step)
                << Pictures::MachineGuide(step)
                << QSize(MachineGuidePicture.WidthPx, MachineGuidePicture.HeightPx);
    }
    void sharpAtScaleTwo() {
        QFETCH(QPixmap, picture);
        QFETCH(QSize, size);
        QCOMPARE(qApp->devicePixelRatio(), 2.0);
        QCOMPARE(picture.devicePixelRatio(), 2.0);
        // At ratio 2 the pixmap holds twice the pixels each way, e.g. the logo is 492 by 72, while
        // its device-independent size stays 246 by 36.
        QCOMPARE(picture.size(), size * 2);
        QCOMPARE(picture.deviceIndependentSize().toSize(), size);
    }

    // The window icons hold a picture drawn for each size, not one scaled picture.
    void windowIconsAtEverySize_data() {
        QTest::addColumn<QIcon>("icon");
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::newRow("program icon")
            << Pictures::ProgramIcon() << QList<QSize>{{16, 16}, {32, 32}, {48, 48}, {64, 64}};
        QTest::newRow("help screen icon") << Pictures::HelpFormIcon() << QList<QSize>{{16, 16}, {32, 32}};
    }
    void windowIconsAtEverySize() {
        QFETCH(QIcon, icon);
        QFETCH(QList<QSize>, sizes);
        for (const QSize &size : sizes) {
            QVERIFY2(icon.availableSizes().contains(size),
                     qPrintable(QStringLiteral("%1 px").arg(size.width())));
            // Ratio 1.0 asks for exactly the listed pixel size, so the application's scale of 2
            // does not double the pixmap being checked.
            const QImage drawn = icon.pixmap(size, 1.0).toImage();
            QCOMPARE(drawn.size(), size);
            // Drawn, not empty: some pixel is opaque.
            bool opaque = false;
            // The scan stops at the first fully opaque pixel, alpha 255; an image whose pixels are
            // all partly transparent would count as not drawn.
            for (int y = 0; y < drawn.height() && !opaque; ++y)
                for (int x = 0; x < drawn.width() && !opaque; ++x)
                    opaque = qAlpha(drawn.pixel(x, y)) == 255;
            QVERIFY2(opaque, qPrintable(QStringLiteral("%1 px").arg(size.width())));
        }
    }

    // The marked drawing differs from the plain one only by its additions:
    // both show the same machine in the same place.
    void markedDrawingMatchesThePlainOne() {
        const QImage plain(QStringLiteral(":/pictures/drawing.png"));
        const QImage marked(QStringLiteral(":/pictures/drawing-marked.png"));
        QVERIFY(plain != marked);
        // The gantry's pixels stand outside the working area and its dimensions.
        const QRect gantryTop(430, 44, 36, 30);
        QCOMPARE(marked.copy(gantryTop), plain.copy(gantryTop));
    }
};

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
