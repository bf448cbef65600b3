// The hole map window: where holes are drawn, how it follows the editing
// screen's fields, the marks on those fields, and the setup sheet.
#include "TestFiles.h"
#include "data/OperationDataFile.h"
#include "data/SafeFileIo.h"
#include "data/SlotMap.h"
#include "printing/PrintPreview.h"
#include "screens/Forms.h"
#include "screens/edit/Form1.h"
#include "screens/map/Form4.h"
#include "store/ProgramStore.h"
#include "tests/ScreenTestSupport.h"
#include "toolkit/Fonts.h"
#include "toolkit/Program.h"

#include <sys/mount.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <QtTest>

namespace {

QString SamplePath() {
    return QStringLiteral(TM_EXAMPLES_DIR "/sample.csv");
}

// The sample file in the record and on the editing screen, which is active.
void OpenSample() {
    QVERIFY(!OpenInto(SamplePath()));
    Form1 &f = TheForm1();
    f.Show();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    QTRY_COMPARE(tk::Form::LastActive(), &f);
}

// Pages of a PDF file: its page objects, not the page tree ("/Pages").
int PdfPageCount(const QByteArray &pdf) {
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s\\w])"));
    return int(QString::fromLatin1(pdf).count(page));
}

// The map window of the sample, shown at its own size.
Form4 &OpenMapOfSample() {
    OpenSample();
    TheForm1().Command2_Click();
    Form4 &map = TheForm4();
    map.activateWindow();
    [[maybe_unused]] const bool exposed = QTest::qWaitForWindowActive(&map);
    return map;
}

CheckedHole PlacedAt(double x, double y) {
    CheckedHole hole;
    hole.Kind = HoleKind::Thread;
    hole.Size = 5;
    hole.X = x;
    hole.Y = y;
    hole.Placed = true;
    return hole;
}

} // namespace

class TestHoleMap : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void init() { StartWithQuietHooks(); }
    void cleanup() { ResetScreensAndRecord(); }

    void holeCentre_data() {
        QTest::addColumn<QSizeF>("view");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<QPointF>("centre");
        // A view of 1068 × 362 leaves 1000 × 300 inside the label room: half a unit per mm, centred in
        // height.
        QTest::newRow("origin is the bottom-left corner")
            << QSizeF(1068, 362) << 0.0 << 0.0 << QPointF(46, 247);
        QTest::newRow("far corner") << QSizeF(1068, 362) << 2000.0 << 300.0 << QPointF(1046, 97);
        QTest::newRow("Y grows upward") << QSizeF(1068, 362) << 100.0 << 150.0 << QPointF(96, 172);
        QTest::newRow("tall view: width decides, centred in height")
            << QSizeF(568, 1062) << 1000.0 << 0.0 << QPointF(296, 559.5);
        QTest::newRow("low view: height decides, centred in width")
            << QSizeF(2068, 212) << 0.0 << 300.0 << QPointF(546, 22);
        QTest::newRow("beyond the area: pinned 10 outside its edge")
            << QSizeF(1068, 362) << 2500.0 << -10.0 << QPointF(1056, 252);
        QTest::newRow("far below and left: pinned at the corner")
            << QSizeF(1068, 362) << -400.0 << -400.0 << QPointF(36, 257);
    }
    void holeCentre() {
        QFETCH(QSizeF, view);
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(QPointF, centre);
        const MapGeometry g = MapGeometryFor(view);
        const QPointF at = g.HoleCentre(PlacedAt(x, y));
        QVERIFY2(qAbs(at.x() - centre.x()) < 1e-9 && qAbs(at.y() - centre.y()) < 1e-9,
                 qPrintable(QStringLiteral("%1, %2").arg(at.x()).arg(at.y())));
        HoleCheckResult holes;
        holes.Holes[7] = PlacedAt(x, y);
        QCOMPARE(HoleAt(g, holes, centre + QPointF(2, -2)), std::optional<int>(7));
        QCOMPARE(HoleAt(g, holes, centre + QPointF(40, 40)), std::nullopt);
    }

    // Whatever the view's size, the work area keeps its 2000 : 300 shape and fits inside.
    // The lines under the map: a hole that is not drawn says why, once.
    void notes_data() {
        QTest::addColumn<QString>("x");
        QTest::addColumn<QString>("y");
        QTest::addColumn<QStringList>("notes");
        QTest::newRow("X missing") << ""
                                   << "10" << QStringList{"穴1 は図にありません: Ｘ軸の値がありません"};
        QTest::newRow("X holding nan: only that it is no number")
            << "nan"
            << "10" << QStringList{"穴1 は図にありません: Ｘ軸の値が数値ではありません"};
        QTest::newRow("X no number, Y missing")
            << "abc"
            << "" << QStringList{"穴1 は図にありません: Ｘ軸の値が数値ではありません、Ｙ軸の値がありません"};
    }
    void notes() {
        QFETCH(QString, x);
        QFETCH(QString, y);
        QFETCH(QStringList, notes);
        HoleTableTexts rows;
        rows[0] = {QStringLiteral("M3(SUS)"), x, y, QStringLiteral("6"), {}, {}, {}};
        QCOMPARE(MapNotes(CheckHoleTable(rows)), notes);
    }

    // A size of hundreds of digits is drawn as large as the work area rather
    // than vanishing: the map under it is tinted.
    void absurdSizeDrawnClamped_data() {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("length");
        QTest::addColumn<QString>("diameter");
        const QString huge = QStringLiteral("1") + QString(300, u'0');
        QTest::newRow("large hole") << "大穴"
                                    << "" << huge;
        QTest::newRow("elongated hole") << "長穴" << huge << "6";
    }
    void absurdSizeDrawnClamped() {
        QFETCH(QString, tool);
        QFETCH(QString, length);
        QFETCH(QString, diameter);
        const QSize size(1068, 362);
        const auto draw = [&size](const HoleTableTexts &rows) {
            QImage image(size, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            PaintHoleMap(painter, QRectF(QPointF(0, 0), QSizeF(size)), MapGeometryFor(QSizeF(size)),
                         CheckHoleTable(rows), QStringLiteral("Sans"));
            return image;
        };
        HoleTableTexts rows;
        const QImage empty = draw(rows);
        rows[0] = {tool, QStringLiteral("1000"), QStringLiteral("150"), QStringLiteral("6"), length, diameter,
                   {}};
        const QImage drawn = draw(rows);
        const MapGeometry g = MapGeometryFor(QSizeF(size));
        // Beside the centre, clear of the hole's number and the grid lines.
        const QPoint beside = g.ToView(1050, 145).toPoint();
        QVERIFY(drawn.pixelColor(beside) != empty.pixelColor(beside));
    }

    void keepsAspectRatio() {
        for (int w = 200; w <= 3000; w += 137) {
            for (int h = 100; h <= 1500; h += 91) {
                const MapGeometry g = MapGeometryFor(QSizeF(w, h));
                QVERIFY(qAbs(g.Area.width() * 300 - g.Area.height() * 2000) < 1e-6);
                QVERIFY(QRectF(0, 0, w, h).contains(g.Area));
            }
        }
    }

    void buttonInFreeSpaceAndLastInTabWalk() {
        OpenSample();
        Form1 &f = TheForm1();
        QVERIFY(f.rect().contains(f.Command2->geometry()));
        for (QWidget *w : f.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (w != f.Command2)
                QVERIFY2(!w->geometry().intersects(f.Command2->geometry()), qPrintable(w->accessibleName()));
        }
        f.Text4->setFocus();
        QTest::keyClick(f.Text4, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.Command2);
        QCOMPARE(QAccessible::queryAccessibleInterface(f.Command2)->text(QAccessible::Name),
                 QStringLiteral("穴位置図"));
    }

    // The operator types a hole outside the work area: both screens mark it,
    // and a click on it in the map leads back to its field with the edit kept.
    void followsTypingMarksAndLeadsBack() {
        OpenSample();
        Form1 &f = TheForm1();
        f.Text1(SlotMap::YSlots).setFocus();
        QTest::keyClick(&f.Text1(SlotMap::YSlots), Qt::Key_F2);
        QVERIFY(Form4Exists());
        Form4 &map = TheForm4();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        QCOMPARE(map.windowTitle(), QStringLiteral("穴位置図"));
        QCOMPARE(map.Picture1->Holes().Holes[0].X, std::optional<double>(15));
        QVERIFY(map.Picture1->Holes().Findings.empty());

        tk::TextBox &x1 = f.Text1(SlotMap::XSlots);
        const QColor plain = x1.palette().color(QPalette::Base);
        f.activateWindow();
        x1.setFocus();
        x1.selectAll();
        QTest::keyClicks(&x1, QStringLiteral("2500"));
        QTRY_COMPARE(map.Picture1->Holes().Holes[0].X, std::optional<double>(2500));
        QVERIFY(map.Text1->toPlainText().contains(QStringLiteral("穴1 Ｘ軸: ") + HoleReason::OutsideX));
        QVERIFY(x1.palette().color(QPalette::Base) != plain);
        QCOMPARE(x1.toolTip(), HoleReason::OutsideX);
        QCOMPARE(QAccessible::queryAccessibleInterface(&x1)->text(QAccessible::Description),
                 HoleReason::OutsideX);
        QVERIFY2(f.Text1(SlotMap::YSlots).toolTip().isEmpty(), "Y of hole 1 is fine");

        // A click on the pinned hole at the right edge of the map.
        map.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&map));
        f.Text1(SlotMap::YSlots + 1).setFocus();
        const QPointF at = map.Picture1->Geometry().HoleCentre(map.Picture1->Holes().Holes[0]);
        QTest::mouseClick(map.Picture1, Qt::LeftButton, {}, at.toPoint());
        QVERIFY(QTest::qWaitForWindowActive(&f));
        QTRY_COMPARE(QApplication::focusWidget(), &x1);
        QCOMPARE(x1.Text(), QStringLiteral("2500"));

        // Typed back inside: the mark goes.
        x1.selectAll();
        QTest::keyClicks(&x1, QStringLiteral("15"));
        QTRY_VERIFY(x1.toolTip().isEmpty());
        QCOMPARE(x1.palette().color(QPalette::Base), plain);
        QVERIFY(map.Picture1->Holes().Findings.empty());
    }

    // One offscreen picture of the map with the sample, for a person to look
    // at (MAP_SCREENSHOT_DIR); the large hole 15 is drawn in hole ink.
    void grabWithSample() {
        OpenSample();
        TheForm1().Command2_Click();
        Form4 &map = TheForm4();
        map.resize(1100, 440);
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        const QImage shot = map.grab().toImage();
        if (const QByteArray dir = qgetenv("MAP_SCREENSHOT_DIR"); !dir.isEmpty())
            QVERIFY(shot.save(QString::fromLocal8Bit(dir) + QStringLiteral("/map-sample.png")));
        const CheckedHole &large = map.Picture1->Holes().Holes[14];
        QCOMPARE(large.Kind, HoleKind::Large);
        const QPointF ring = map.Picture1->Geometry().HoleCentre(large) +
                             QPointF(large.Size / 2 * map.Picture1->Geometry().Scale, 0);
        const QPoint inWindow = map.Picture1->mapTo(&map, ring.toPoint());
        bool inked = false;
        for (int dx = -1; dx <= 1; ++dx) {
            const QColor c = shot.pixelColor(inWindow + QPoint(dx, 0));
            inked = inked || (c.blue() > c.red() + 40 && c.value() < 200);
        }
        QVERIFY2(inked, "the ring of the large hole is drawn where its diameter puts it");

        // Both screens with a hole typed outside the work area and an angle with decimals.
        if (const QByteArray dir = qgetenv("MAP_SCREENSHOT_DIR"); !dir.isEmpty()) {
            Form1 &f = TheForm1();
            f.Text1(SlotMap::XSlots).SetText(QStringLiteral("2500"));
            f.Text1(SlotMap::AngleSlots + 13).SetText(QStringLiteral("45.5"));
            QTRY_VERIFY(!map.Picture1->Holes().Findings.empty());
            QVERIFY(map.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/map-marked.png")));
            QVERIFY(f.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/form1-marked.png")));
        }
    }

    // Each placed hole of the sample is an item of the map as a screen reader
    // reads it: name, values and findings, and extents where it is drawn.
    void accessibleHoles_data() {
        QTest::addColumn<int>("hole");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::newRow("a thread") << 2 << "穴3 M5(SUS)"
                                  << "Ｘ軸 15 mm、Ｙ軸 135 mm、材料高さ 6 mm。指摘なし";
        QTest::newRow("a plain hole") << 9 << "穴10 Φ4.2(SUS)"
                                      << "Ｘ軸 100 mm、Ｙ軸 130 mm、材料高さ 6 mm。指摘なし";
        QTest::newRow("an elongated hole with its length, diameter and angle")
            << 13 << "穴14 長穴"
            << "Ｘ軸 125 mm、Ｙ軸 75 mm、材料高さ 6 mm、長穴長さ 12.5 mm、径Φ 5.5 mm、角度 90°。指摘なし";
        QTest::newRow("a large hole with its diameter")
            << 14 << "穴15 大穴"
            << "Ｘ軸 100 mm、Ｙ軸 75 mm、材料高さ 6 mm、径Φ 32 mm。指摘なし";
    }
    void accessibleHoles() {
        QFETCH(int, hole);
        QFETCH(QString, name);
        QFETCH(QString, description);
        Form4 &map = OpenMapOfSample();
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(map.Picture1);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::List);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("穴位置図"));
        QCOMPARE(iface->childCount(), 16);
        QAccessibleInterface *item = iface->child(hole); // holes 1 to 16 are all placed
        QVERIFY(item && item->isValid());
        QCOMPARE(item->role(), QAccessible::ListItem);
        QCOMPARE(item->text(QAccessible::Name), name);
        QCOMPARE(item->text(QAccessible::Description), description);
        QCOMPARE(item->parent(), iface);
        QCOMPARE(iface->indexOfChild(item), hole);
        // Where it is drawn: around its centre, inside the map.
        const QRect extents = item->rect();
        const QPoint centre = map.Picture1->mapToGlobal(
            map.Picture1->Geometry().HoleCentre(map.Picture1->Holes().Holes[std::size_t(hole)]).toPoint());
        QVERIFY2(extents.contains(centre),
                 qPrintable(QStringLiteral("%1 %2").arg(extents.x()).arg(centre.x())));
        QVERIFY(QRect(map.Picture1->mapToGlobal(QPoint(0, 0)), map.Picture1->size()).contains(extents));
        QCOMPARE(iface->childAt(centre.x(), centre.y()), item);
    }

    // The map is in the window's Tab walk; reached, it stands on hole 1, and
    // the arrow keys move the focused item through the holes in number order
    // (what the screen reader hears of it is checked on the real bus, e2e).
    void arrowKeysWalkTheHolesForTheScreenReader() {
        Form4 &map = OpenMapOfSample();
        map.Command1(1).setFocus();
        QTest::keyClick(&map.Command1(1), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), map.Picture1);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(map.Picture1);
        const auto focused = [iface] {
            QStringList names;
            for (int i = 0; i < iface->childCount(); ++i) {
                if (iface->child(i)->state().focused)
                    names << iface->child(i)->text(QAccessible::Name);
            }
            return names;
        };
        QCOMPARE(focused(), QStringList{QStringLiteral("穴1 M5(SUS)")});
        QCOMPARE(iface->focusChild()->text(QAccessible::Name), QStringLiteral("穴1 M5(SUS)"));
        QTest::keyClick(map.Picture1, Qt::Key_Right);
        QTest::keyClick(map.Picture1, Qt::Key_Down);
        QCOMPARE(focused(), QStringList{QStringLiteral("穴3 M5(SUS)")});
        QTest::keyClick(map.Picture1, Qt::Key_Left);
        QCOMPARE(focused(), QStringList{QStringLiteral("穴2 M5(SUS)")});
        QTest::keyClick(map.Picture1, Qt::Key_End);
        QCOMPARE(focused(), QStringList{QStringLiteral("穴16 M8(SS)")});
        QTest::keyClick(map.Picture1, Qt::Key_Right); // the last hole stays
        QCOMPARE(focused(), QStringList{QStringLiteral("穴16 M8(SS)")});
        // Leaving the map: no hole is focused any more.
        QTest::keyClick(map.Picture1, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != map.Picture1);
        QVERIFY(focused().isEmpty());
    }

    // Return on a hole, like a click, leads to its X field on the editing screen.
    void returnChoosesTheSelectedHole() {
        Form4 &map = OpenMapOfSample();
        QSignalSpy chosen(&map, &Form4::HoleChosen);
        map.Picture1->setFocus();
        QTest::keyClick(map.Picture1, Qt::Key_Right);
        QTest::keyClick(map.Picture1, Qt::Key_Right);
        QTest::keyClick(map.Picture1, Qt::Key_Return);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.at(0).at(0).toInt(), 2);
        Form1 &f = TheForm1();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        QTRY_COMPARE(QApplication::focusWidget(), &f.Text1(SlotMap::XSlots + 2));
    }

    // Two holes chosen one after the other give ΔX, ΔY and the distance.
    void distanceBetweenTwoHoles_data() {
        QTest::addColumn<QTestEventList>("events");
        QTest::addColumn<QString>("distance");
        QTestEventList keys;
        keys.addKeyClick(Qt::Key_Space); // from hole 1
        keys.addKeyClick(Qt::Key_Right);
        keys.addKeyClick(Qt::Key_Right);
        keys.addKeyClick(Qt::Key_Right); // to hole 4
        QTest::newRow("Space, then arrows") << keys << "穴1 → 穴4: ΔX 170 mm　ΔY 120 mm　距離 208.087 mm";
        QTestEventList again = keys;
        again.addKeyClick(Qt::Key_Left);
        again.addKeyClick(Qt::Key_Space); // hole 3 becomes the one measured from
        again.addKeyClick(Qt::Key_Right);
        QTest::newRow("Space again measures from the new hole")
            << again << "穴3 → 穴4: ΔX 170 mm　ΔY 0 mm　距離 170 mm";
        QTestEventList unmark;
        unmark.addKeyClick(Qt::Key_Space);
        unmark.addKeyClick(Qt::Key_Space);
        unmark.addKeyClick(Qt::Key_Right);
        QTest::newRow("Space twice: nothing measured") << unmark << "";
    }
    void distanceBetweenTwoHoles() {
        QFETCH(QTestEventList, events);
        QFETCH(QString, distance);
        Form4 &map = OpenMapOfSample();
        QSignalSpy chosenSpy(&map, &Form4::HoleChosen);
        map.Picture1->setFocus();
        events.simulate(map.Picture1);
        QCOMPARE(map.Picture1->Distance(), distance);
        QVERIFY(map.Label1->text().contains(distance));
        QVERIFY(map.Label1->text().startsWith(QStringLiteral("経路の長さ ")));
        QCOMPARE(chosenSpy.size(), 0); // measuring is not choosing
    }

    void ctrlClickMeasuresWithoutLeavingTheMap() {
        Form4 &map = OpenMapOfSample();
        QSignalSpy chosen(&map, &Form4::HoleChosen);
        const auto centre = [&map](int k) {
            return map.Picture1->Geometry().HoleCentre(map.Picture1->Holes().Holes[std::size_t(k)]).toPoint();
        };
        QTest::mouseClick(map.Picture1, Qt::LeftButton, Qt::ControlModifier, centre(4));
        QTest::mouseClick(map.Picture1, Qt::LeftButton, Qt::ControlModifier, centre(5));
        QCOMPARE(map.Label1->text(),
                 QStringLiteral("経路の長さ 1620.115 mm　｜　穴5 → 穴6: ΔX 80 mm　ΔY 0 mm　距離 80 mm"));
        QCOMPARE(chosen.size(), 0);
        QCOMPARE(QAccessible::queryAccessibleInterface(map.Label1)->text(QAccessible::Name).isEmpty(), false);
        if (const QByteArray dir = qgetenv("MAP_SCREENSHOT_DIR"); !dir.isEmpty())
            QVERIFY(map.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/map-distance.png")));
        // A plain click chooses the hole and forgets the measurement.
        QTest::mouseClick(map.Picture1, Qt::LeftButton, {}, centre(6));
        QCOMPARE(chosen.size(), 1);
        QVERIFY(map.Picture1->Distance().isEmpty());
    }

    // The sample opens fitted to its holes; the buttons, keys, wheel and a drag change the view.
    void views() {
        Form4 &map = OpenMapOfSample();
        HoleMapView &view = *map.Picture1;
        QCOMPARE(view.Mode(), HoleMapView::ViewMode::Holes);
        const double fitted = view.Geometry().Scale;
        QVERIFY2(fitted > 3 * MapGeometryFor(view.size()).Scale, qPrintable(QString::number(fitted)));
        QTest::mouseClick(&map.Command1(3), Qt::LeftButton);
        QCOMPARE(view.Mode(), HoleMapView::ViewMode::Whole);
        QCOMPARE(view.Geometry().Scale, MapGeometryFor(view.size()).Scale);
        QTest::mouseClick(&map.Command1(2), Qt::LeftButton);
        QCOMPARE(view.Geometry().Scale, fitted);
        view.setFocus();
        QTest::keyClick(&view, Qt::Key_1);
        QCOMPARE(view.Mode(), HoleMapView::ViewMode::Whole);
        QTest::keyClick(&view, Qt::Key_0);
        QCOMPARE(view.Mode(), HoleMapView::ViewMode::Holes);
        QTest::keyClick(&view, Qt::Key_Plus);
        QCOMPARE(view.Mode(), HoleMapView::ViewMode::Free);
        QVERIFY(qAbs(view.Geometry().Scale - fitted * 1.5) < 1e-9);
        QTest::keyClick(&view, Qt::Key_Minus);
        QVERIFY(qAbs(view.Geometry().Scale - fitted) < 1e-9);

        // The wheel zooms about the pointer: the millimetre under it stays.
        const QPointF pointer(400, 120);
        const QPointF before = view.Geometry().ToMm(pointer);
        QWheelEvent wheel(pointer, view.mapToGlobal(pointer), {}, QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &wheel);
        QVERIFY(qAbs(view.Geometry().Scale - fitted * 1.25) < 1e-9);
        const QPointF after = view.Geometry().ToMm(pointer);
        QVERIFY(qAbs(after.x() - before.x()) < 1e-6 && qAbs(after.y() - before.y()) < 1e-6);

        // A drag pans by as much as the pointer moved.
        const QPoint from(300, 100);
        const QPointF mmAtFrom = view.Geometry().ToMm(from);
        QTest::mousePress(&view, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 5; ++step) {
            QMouseEvent move(QEvent::MouseMove, from + QPoint(10 * step, 4 * step),
                             view.mapToGlobal(from + QPoint(10 * step, 4 * step)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&view, &move);
        }
        QTest::mouseRelease(&view, Qt::LeftButton, {}, from + QPoint(50, 20));
        const QPointF moved = view.Geometry().ToMm(from + QPoint(50, 20));
        QVERIFY(qAbs(moved.x() - mmAtFrom.x()) < 1e-6 && qAbs(moved.y() - mmAtFrom.y()) < 1e-6);
    }

    // At the default view of the sample no number covers a neighbour's symbol.
    void numbersClearOfSymbolsAtTheDefaultView() {
        Form4 &map = OpenMapOfSample();
        const HoleMapView &view = *map.Picture1;
        const MapGeometry g = view.Geometry();
        // The window at its own size, for a person to look at.
        if (const QByteArray dir = qgetenv("MAP_SCREENSHOT_DIR"); !dir.isEmpty())
            QVERIFY(map.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/map-default.png")));
        const auto labels = view.LabelRects();
        for (int k = 0; k < SlotMap::HoleCount; ++k) {
            const CheckedHole &hole = view.Holes().Holes[std::size_t(k)];
            QCOMPARE(labels[std::size_t(k)].has_value(), hole.Placed);
            if (!labels[std::size_t(k)])
                continue;
            QVERIFY(view.rect().contains(labels[std::size_t(k)]->Rect.toAlignedRect()));
            for (int j = 0; j < SlotMap::HoleCount; ++j) {
                const CheckedHole &other = view.Holes().Holes[std::size_t(j)];
                if (other.Placed)
                    QVERIFY2(!RectMeetsCircle(labels[std::size_t(k)]->Rect, g.HoleCentre(other),
                                              DrawnRadius(g, other)),
                             qPrintable(QStringLiteral("number %1 covers hole %2").arg(k + 1).arg(j + 1)));
            }
        }
    }

    // 全体 on the window: the numbers drawn each name their own hole (the
    // rule's table is in the view arithmetic's test; this proves the wiring).
    void wholeViewNumbersNameTheirHoles() {
        Form4 &map = OpenMapOfSample();
        QTest::mouseClick(&map.Command1(3), Qt::LeftButton);
        const HoleMapView &view = *map.Picture1;
        QCOMPARE(view.Mode(), HoleMapView::ViewMode::Whole);
        if (const QByteArray dir = qgetenv("MAP_SCREENSHOT_DIR"); !dir.isEmpty())
            QVERIFY(map.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/map-whole.png")));
        const MapGeometry g = view.Geometry();
        const auto labels = view.LabelRects();
        const auto seen = [&](const QRectF &label, int k) {
            const CheckedHole &hole = view.Holes().Holes[std::size_t(k)];
            const QPointF d = label.center() - g.HoleCentre(hole);
            return std::max(0.0, std::hypot(d.x(), d.y()) - DrawnRadius(g, hole));
        };
        int shown = 0;
        for (int k = 0; k < SlotMap::HoleCount; ++k) {
            if (!labels[std::size_t(k)])
                continue;
            ++shown;
            QVERIFY(NumberRect(DrawingRect(view.size()), g).contains(labels[std::size_t(k)]->Rect));
            for (int j = 0; j < SlotMap::HoleCount; ++j) {
                if (j != k && view.Holes().Holes[std::size_t(j)].Placed)
                    QVERIFY2(seen(labels[std::size_t(k)]->Rect, k) < seen(labels[std::size_t(k)]->Rect, j),
                             qPrintable(QStringLiteral("number %1 by hole %2").arg(k + 1).arg(j + 1)));
            }
        }
        QVERIFY(shown > 0);
    }

    // 0, 1, + and - change the view wherever the focus is in the map's window.
    void viewKeysAnywhereInTheWindow_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mode"); // HoleMapView::ViewMode after the key
        QTest::newRow("1 on 穴に合わせる: the whole area")
            << "穴に合わせる" << int(Qt::Key_1) << int(HoleMapView::ViewMode::Whole);
        QTest::newRow("1 on 印刷: the whole area, nothing printed")
            << "印刷" << int(Qt::Key_1) << int(HoleMapView::ViewMode::Whole);
        QTest::newRow("+ on the path switch: zoomed")
            << "経路を表示" << int(Qt::Key_Plus) << int(HoleMapView::ViewMode::Free);
        QTest::newRow("- on the notes: zoomed out")
            << "図にない穴と指摘" << int(Qt::Key_Minus) << int(HoleMapView::ViewMode::Free);
        QTest::newRow("0 on the notes after 1: the holes")
            << "図にない穴と指摘" << int(Qt::Key_0) << int(HoleMapView::ViewMode::Holes);
    }
    void viewKeysAnywhereInTheWindow() {
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(int, mode);
        Form4 &map = OpenMapOfSample();
        map.Picture1->ShowWholeArea();
        QWidget *focus = nullptr;
        for (QWidget *w : map.findChildren<QWidget *>()) {
            if (w->accessibleName() == control)
                focus = w;
        }
        QVERIFY(focus);
        focus->setFocus();
        QCOMPARE(QApplication::focusWidget(), focus);
        QStringList told;
        tk::SetMessageSink([&told](const QString &text) { told << text; });
        QTest::keyClick(focus, Qt::Key(key));
        QCOMPARE(int(map.Picture1->Mode()), mode);
        QCOMPARE(QApplication::focusWidget(), focus);
        QCOMPARE(told, QStringList{});
    }

    // 印刷 shows the page first, in Qt's print preview.
    void printShowsThePreviewFirst() {
        Form4 &map = OpenMapOfSample();
        QString seen;
        QTimer::singleShot(0, [&seen] {
            QTRY_VERIFY(QApplication::activeModalWidget());
            QWidget *modal = QApplication::activeModalWidget();
            seen = QString::fromLatin1(modal->metaObject()->className()) + u' ' + modal->windowTitle();
            if (const QByteArray dir = qgetenv("MAP_SCREENSHOT_DIR"); !dir.isEmpty()) {
                QTest::qWait(200); // the preview pages are laid out after the dialog shows
                modal->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/print-preview.png"));
            }
            modal->close();
        });
        map.Command1_Click(0);
        QCOMPARE(seen, QStringLiteral("QPrintPreviewDialog 段取り表の印刷"));
    }

    // Without the printing module, printing says why and what to do instead;
    // nothing else is shown.
    void printingWithoutItsModuleIsTold() {
        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        bool painted = false;
        PrintPreviewRequest request;
        request.Paint = [&painted](QPagedPaintDevice &, int) { return painted = true; };
        const std::optional<QString> failed = ShowPrintPreview(request, {empty.path()});
        QVERIFY(failed);
        QVERIFY2(failed->contains(empty.path()), qPrintable(*failed));
        QVERIFY(!painted);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // Zoomed in and moved, what is drawn at the holes stays inside the plot:
    // the scale numbers and the axis names on the left and below keep their
    // own ink.
    void holesClippedToThePlot() {
        Form4 &map = OpenMapOfSample();
        HoleMapView &view = *map.Picture1;
        view.setFocus();
        QTest::keyClick(&view, Qt::Key_Home); // hole 1 selected: its ring is drawn too
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(&view, Qt::Key_Plus);
        // Moved so that holes 1 and 3 lie over the left room and hole 1 over the lower one.
        const QPointF hole1 = view.Geometry().HoleCentre(view.Holes().Holes[0]);
        const QRectF drawing = DrawingRect(view.size());
        const QPoint from(400, 100);
        QTest::mousePress(&view, Qt::LeftButton, {}, from);
        const QPoint by = (QPointF(drawing.left() - 20, drawing.bottom() + 15) - hole1).toPoint();
        for (int step = 1; step <= 4; ++step) {
            const QPoint at = from + by * step / 4;
            QMouseEvent move(QEvent::MouseMove, at, view.mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(&view, &move);
        }
        QTest::mouseRelease(&view, Qt::LeftButton, {}, from + by);
        QCOMPARE(view.Mode(), HoleMapView::ViewMode::Free);
        const QPointF moved = view.Geometry().HoleCentre(view.Holes().Holes[0]);
        QVERIFY2(!drawing.contains(moved),
                 qPrintable(QStringLiteral("%1, %2").arg(moved.x()).arg(moved.y())));
        view.clearFocus(); // no focus frame
        const QImage shot = view.grab().toImage();
        if (const QByteArray dir = qgetenv("MAP_SCREENSHOT_DIR"); !dir.isEmpty())
            QVERIFY(shot.save(QString::fromLocal8Bit(dir) + QStringLiteral("/map-clipped.png")));
        const QRectF plot = view.Plot();
        int inked = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                if (plot.adjusted(-1, -1, 1, 1).contains(QPointF(x, y)) || y < MapRoom::Top)
                    continue; // the plot itself, and the legend's row
                const QColor c = shot.pixelColor(x, y);
                const bool holeInk = c.blue() > c.red() + 60;
                const bool ringInk = c.red() > c.blue() + 100 && c.green() > 80;
                inked += holeInk || ringInk ? 1 : 0;
            }
        }
        QCOMPARE(inked, 0);
    }

    // The pointer's place in millimetres, shown at the foot of the map.
    void pointerPlaceInMillimetres() {
        Form4 &map = OpenMapOfSample();
        HoleMapView &view = *map.Picture1;
        const QPoint at = view.Geometry().ToView(100, 50).toPoint();
        QTest::mouseMove(&view, at);
        QMouseEvent move(QEvent::MouseMove, at, view.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&view, &move);
        QCOMPARE(view.PointerPlace(), PointerText(view.Geometry().ToMm(at)));
        QVERIFY2(view.PointerPlace().startsWith(QStringLiteral("Ｘ 10")), qPrintable(view.PointerPlace()));
        if (const QByteArray dir = qgetenv("MAP_SCREENSHOT_DIR"); !dir.isEmpty())
            QVERIFY(map.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/map-pointer.png")));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&view, &leave);
        QCOMPARE(view.PointerPlace(), QString());
    }

    // While a base hole is marked, every hole's description ends with its
    // distance from it, as a screen reader reads it.
    void descriptionsTellTheDistanceFromTheBaseHole() {
        Form4 &map = OpenMapOfSample();
        HoleMapView &view = *map.Picture1;
        view.setFocus();
        QTest::keyClick(&view, Qt::Key_Home);
        QTest::keyClick(&view, Qt::Key_Right);
        QTest::keyClick(&view, Qt::Key_Right); // hole 3
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&view);
        const QString plain = iface->child(5)->text(QAccessible::Description);
        QVERIFY(!plain.contains(QStringLiteral("穴3から")));
        QTest::keyClick(&view, Qt::Key_Space);
        QCOMPARE(iface->child(5)->text(QAccessible::Description),
                 plain + QStringLiteral("。穴3から ΔX 125 mm、ΔY -95 mm、距離 157.003 mm"));
        QTest::keyClick(&view, Qt::Key_Space); // unmarked
        QCOMPARE(iface->child(5)->text(QAccessible::Description), plain);
    }

    // The path from the origin to hole 1 is drawn while the switch is on.
    void pathSwitch() {
        Form4 &map = OpenMapOfSample();
        QCOMPARE(map.Label1->text(), QStringLiteral("経路の長さ 1620.115 mm"));
        const QPoint onPath = map.Picture1->Geometry().ToView(5, 5).toPoint();
        const auto greenAt = [&map, onPath] {
            const QImage shot = map.Picture1->grab().toImage();
            for (int dx = -1; dx <= 1; ++dx) {
                for (int dy = -1; dy <= 1; ++dy) {
                    const QColor c = shot.pixelColor(onPath + QPoint(dx, dy));
                    if (c.green() > c.red() + 40 && c.green() > c.blue() + 20)
                        return true;
                }
            }
            return false;
        };
        QVERIFY(greenAt());
        QVERIFY(map.Check1->isChecked());
        QTest::mouseClick(map.Check1, Qt::LeftButton);
        QVERIFY(!map.Picture1->PathShown());
        QVERIFY(!greenAt());
    }

    void tooltipNamesTheHoleUnderThePointer() {
        Form4 &map = OpenMapOfSample();
        const QPoint at = map.Picture1->Geometry().HoleCentre(map.Picture1->Holes().Holes[12]).toPoint();
        QHelpEvent help(QEvent::ToolTip, at, map.Picture1->mapToGlobal(at));
        QApplication::sendEvent(map.Picture1, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(
            QToolTip::text(),
            QStringLiteral("穴13 長穴\nＸ軸 75 mm、Ｙ軸 75 mm、材料高さ 6 mm、長穴長さ 20 mm、径Φ 6.5 mm、"
                           "角度 0°\n指摘なし"));
        QToolTip::hideText();
    }

    void pdfSheetIsOnePage() {
        OpenSample();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sample.pdf"));
        QVERIFY(TheForm4().SaveSheetPdf(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray pdf = file.readAll();
        QVERIFY(pdf.startsWith("%PDF-"));
        QCOMPARE(PdfPageCount(pdf), 1);
        QVERIFY2(pdf.size() > 8000, QByteArray::number(pdf.size()));
        // The same page as a picture, for a person to look at.
        if (const QByteArray shots = qgetenv("MAP_SCREENSHOT_DIR"); !shots.isEmpty()) {
            QImage page(1123, 794, QImage::Format_RGB32);
            page.fill(Qt::white);
            QPainter painter(&page);
            PaintSetupSheet(painter, QRectF(45, 45, 1033, 704), StoredSetupSheet(),
                            tk::ResolvedFamily(tk::GothicFixed));
            painter.end();
            QVERIFY(page.save(QString::fromLocal8Bit(shots) + QStringLiteral("/sheet-sample.png")));
        }
    }

    // The notes under the sheet's map: a finding in red, a hole left off the
    // map in black, by what the note is rather than by its words.
    void sheetColoursNotesByKind_data() {
        QTest::addColumn<QString>("x");
        QTest::addColumn<bool>("red");
        QTest::newRow("X beyond the work area: a finding") << "2500" << true;
        QTest::newRow("X missing: the hole is not on the map") << "" << false;
    }
    void sheetColoursNotesByKind() {
        QFETCH(QString, x);
        QFETCH(bool, red);
        SetupSheet sheet;
        sheet.Title = QStringLiteral("板");
        sheet.Rows[0] = {QStringLiteral("M3(SUS)"), x, QStringLiteral("10"), QStringLiteral("6"), {}, {}, {}};
        sheet.Holes = CheckHoleTable(sheet.Rows);
        QCOMPARE(int(MapNoteItems(sheet.Holes).size()), 1);
        QImage page(1060, 750, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        PaintSetupSheet(painter, QRectF(0, 0, 1060, 750), sheet, tk::ResolvedFamily(tk::GothicFixed));
        painter.end();
        // The one note is the page's last line.
        bool redInk = false;
        bool anyInk = false;
        for (int y = page.height() - 30; y < page.height(); ++y) {
            for (int px = 0; px < 400; ++px) {
                const QColor c = page.pixelColor(px, y);
                anyInk = anyInk || c.green() < 120;
                redInk = redInk || (c.red() > 150 && c.green() < 90 && c.blue() < 90);
            }
        }
        QVERIFY(anyInk);
        QCOMPARE(redInk, red);
    }

    // A sheet is printed only from what the map shows: with edits not yet
    // taken in, both commands say to update first and nothing is written.
    void sheetRefusedWithPendingEdits_data() {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("update"); // "② 更　新" pressed after typing
        QTest::newRow("X typed, not taken in") << int(SlotMap::XSlots) << "123" << false;
        QTest::newRow("title typed, not taken in") << int(SlotMap::TitleSlot) << "別の板" << false;
        QTest::newRow("X typed and taken in") << int(SlotMap::XSlots) << "123" << true;
        // Taken in, the record holds 123 mm while the field still shows what
        // was typed: no edit is left, and the sheet may be printed.
        QTest::newRow("X typed as 123.0 and taken in") << int(SlotMap::XSlots) << "123.0" << true;
        QTest::newRow("X typed in full-width digits and taken in")
            << int(SlotMap::XSlots) << "１２３" << true;
    }
    void sheetRefusedWithPendingEdits() {
        QFETCH(int, slot);
        QFETCH(QString, typed);
        QFETCH(bool, update);
        OpenSample();
        Form1 &f = TheForm1();
        f.Command2_Click();
        QCOMPARE(TheForm4().SheetRefusal(QStringLiteral("印刷")), QString());
        f.Text1(slot).SetText(typed);
        if (update)
            f.Command1_Click(1);
        f.HoleChecks(); // the map hears of the typing once the burst of changes is over
        const QString refusal = TheForm4().SheetRefusal(QStringLiteral("PDF保存"));
        QCOMPARE(refusal.isEmpty(), update);
        QStringList told;
        tk::SetMessageSink([&told](const QString &text) { told << text; });
        if (update) {
            // Both commands go ahead: 印刷 reaches its preview, PDF保存 its file dialog.
            QVERIFY(TheForm4().Command1(0).isEnabled() && TheForm4().Command1(1).isEnabled());
            QCOMPARE(TheForm4().SheetRefusal(QStringLiteral("印刷")), QString());
            QCOMPARE(told, QStringList{});
            return;
        }
        QVERIFY2(refusal.contains(QStringLiteral("「② 更　新」を押してから、もう一度「PDF保存」")),
                 qPrintable(refusal));
        QStringList messages;
        tk::SetMessageSink([&messages](const QString &text) { messages << text; });
        TheForm4().Command1_Click(1);
        QCOMPARE(messages, QStringList{refusal});
    }

    void printingGoesThroughThePrinter() {
        OpenSample();
        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
        QVERIFY(TheForm4().PrintSheet(printer, printer.resolution()));
        QFile file(printer.outputFileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(PdfPageCount(file.readAll()), 1);
    }

    void pdfFaults_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason"); // what the message's second part says
        QTest::newRow("folder that is gone") << "gone"
                                             << "保存先のフォルダが見つからない";
        QTest::newRow("full disk: a message and no file") << "full"
                                                          << "ディスクの空きが足りない";
        QTest::newRow("stalled medium: given up, the window never held")
            << "stalled"
            << "USBメモリまたはディスクが準備できていません";
    }
    // The sheet is saved whole or not at all, and every failure is told.
    void pdfFaults() {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        OpenSample();
        QString message;
        tk::SetMessageSink([&message](const QString &text) { message = text; });
        QTemporaryDir dir;
        QString folder = dir.path();
        bool mounted = false;
        if (fault == "gone") {
            folder = dir.filePath(QStringLiteral("removed"));
        } else if (fault == "full") {
            folder = dir.filePath(QStringLiteral("full"));
            QVERIFY(QDir().mkdir(folder));
            if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=8k") != 0)
                QSKIP("Cannot mount a small tmpfs here (needs root)");
            mounted = true;
        } else if (fault == "stalled") {
            SafeFileIo::SetOperationLimit(std::chrono::milliseconds(100));
            SafeFileIo::SetStallForTest(SafeFileIo::Step::Write);
        }
        const QString path = folder + QStringLiteral("/sample.pdf");
        const bool saved = TheForm4().SaveSheetPdf(path);
        SafeFileIo::SetStallForTest(std::nullopt);
        SafeFileIo::SetOperationLimit(std::chrono::seconds(10));
        QVERIFY(SafeFileIo::WaitForWorkers(std::chrono::seconds(10)));
        const QStringList left =
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (mounted)
            ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
        QVERIFY(!saved);
        QVERIFY2(message.contains(QStringLiteral("保存できませんでした")), qPrintable(message));
        QVERIFY2(message.contains(reason), qPrintable(message));
        QCOMPARE(left, QStringList{});
    }

    void suggestedPdfIsInDocuments() {
        Program().File.SetCurrentFile(QStringLiteral("/media/usb/sample.csv"));
        const QString suggested = Form4::SuggestedPdfPath();
        QCOMPARE(QFileInfo(suggested).fileName(), QStringLiteral("sample.pdf"));
        QCOMPARE(QFileInfo(suggested).absolutePath(),
                 QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    }
};

QTEST_MAIN(TestHoleMap)

#include "tst_holemap.moc"
