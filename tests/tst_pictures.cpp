#include <QImage>
#include <QtTest>

// Every picture the screens load, embedded in the program at the size its screen shows it.
class TestPictures : public QObject {
    Q_OBJECT
  private slots:
    void embeddedAtItsSize_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        struct Row {
            const char *Name;
            QSize Size;
        };
        const Row rows[] = {
            {"program-icon.png", {32, 32}},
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
        const QImage picture(QStringLiteral(":/pictures/") + name);
        QVERIFY2(!picture.isNull(), qPrintable(name));
        QCOMPARE(picture.size(), size);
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
