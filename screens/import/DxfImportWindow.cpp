#include "screens/import/DxfImportWindow.h"

#include "data/NumberText.h"
#include "toolkit/Program.h"

#include <QAccessibleWidget>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

// A drop-down of fixed choices that a screen reader knows by its name, with
// the chosen item as its value (on Linux Qt would give the item as the name).
class NamedChoice : public QComboBox {
    Q_OBJECT
  public:
    using QComboBox::QComboBox;
};

namespace {

// The folder of the last drawing chosen; kept for the run, as the program
// keeps no settings.
QString LastDrawingFolder;

class NamedChoiceAccessible : public QAccessibleWidget {
  public:
    explicit NamedChoiceAccessible(QComboBox *box) : QAccessibleWidget(box, QAccessible::ComboBox) {}
    QString text(QAccessible::Text t) const override {
        const QString chosen = static_cast<QComboBox *>(widget())->currentText();
        return t == QAccessible::Value || t == QAccessible::Description ? chosen : QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        return s;
    }
};

QAccessibleInterface *NamedChoiceFactory(const QString &className, QObject *object) {
    if (className == QLatin1String("NamedChoice") && object && object->isWidgetType())
        return new NamedChoiceAccessible(static_cast<QComboBox *>(object));
    return nullptr;
}

QString Mm(qint64 thousandths) {
    return FormatNumber(double(thousandths) / 1000);
}

QComboBox *Choice(QWidget *parent, const QString &name, const QStringList &items) {
    static const bool installed = [] {
        QAccessible::installFactory(NamedChoiceFactory);
        return true;
    }();
    Q_UNUSED(installed);
    auto *box = new NamedChoice(parent);
    box->addItems(items);
    box->setAccessibleName(name);
    return box;
}

// The drawn size of a hole: what the machine drills, or what the drawing shows.
double DrawnDiameter(const Dxf::Hole &hole) {
    switch (hole.kind) {
    case HoleKind::Thread:
    case HoleKind::Plain:
        return hole.nominal;
    case HoleKind::Elongated:
    case HoleKind::Large:
        return double(hole.diameter) / 1000;
    case HoleKind::None:
        break;
    }
    return 3;
}

} // namespace

DxfDrawingView::DxfDrawingView(QWidget *parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("図面"));
    setMinimumSize(360, 240);
    setAutoFillBackground(true);
    QPalette look = palette();
    look.setColor(QPalette::Window, Qt::white);
    setPalette(look);
}

void DxfDrawingView::Show(const Dxf::Drawing *drawing, const Dxf::Recognition *recognition,
                          const std::vector<bool> &layersUsed) {
    m_drawing = drawing;
    m_recognition = recognition;
    m_layersUsed = layersUsed;
    update();
}

void DxfDrawingView::paintEvent(QPaintEvent *) {
    if (!m_drawing || !m_recognition)
        return;
    // The view frames the plate's outline, or the holes when there is none.
    QRectF frame;
    auto include = [&frame](double x, double y) { frame |= QRectF(x - 1, y - 1, 2, 2); };
    for (const Dxf::Point &p : m_recognition->outline)
        include(p.x, p.y);
    if (frame.isNull()) {
        for (const Dxf::Hole &hole : m_recognition->holes)
            include(hole.centre.x, hole.centre.y);
        include(m_recognition->origin.x, m_recognition->origin.y);
    }
    const double margin = std::max(frame.width(), frame.height()) * 0.06 + 5;
    frame.adjust(-margin, -margin, margin, margin);
    const double scale = std::min(width() / frame.width(), height() / frame.height());
    QTransform toView;
    toView.translate(width() / 2.0, height() / 2.0);
    toView.scale(scale, -scale);
    toView.translate(-frame.center().x(), -frame.center().y());

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(toView);
    const QRectF visible = toView.inverted().mapRect(QRectF(rect()));
    auto shown = [this](const Dxf::Source &s) {
        return std::size_t(s.layer) < m_layersUsed.size() && m_layersUsed[std::size_t(s.layer)];
    };

    // The drawing itself, faint.
    QPen faint(QColor(190, 190, 190));
    faint.setCosmetic(true);
    painter.setPen(faint);
    painter.setBrush(Qt::NoBrush);
    for (const Dxf::Line &line : m_drawing->lines) {
        if (shown(line.source) &&
            visible.intersects(QRectF(QPointF(line.a.x, line.a.y), QPointF(line.b.x, line.b.y))
                                   .normalized()
                                   .adjusted(-1, -1, 1, 1)))
            painter.drawLine(QPointF(line.a.x, line.a.y), QPointF(line.b.x, line.b.y));
    }
    for (const Dxf::Circle &circle : m_drawing->circles) {
        if (shown(circle.source))
            painter.drawEllipse(QPointF(circle.centre.x, circle.centre.y), circle.radius, circle.radius);
    }
    for (const Dxf::Arc &arc : m_drawing->arcs) {
        if (!shown(arc.source))
            continue;
        const QRectF box(arc.centre.x - arc.radius, arc.centre.y - arc.radius, 2 * arc.radius,
                         2 * arc.radius);
        if (!visible.intersects(box))
            continue;
        double sweep = std::fmod(arc.end - arc.start, 360.0);
        if (sweep <= 0)
            sweep += 360;
        QPainterPath path;
        // Qt's angles run anticlockwise in a y-down system; this one is y-up.
        path.arcMoveTo(box, -arc.start);
        path.arcTo(box, -arc.start, -sweep);
        painter.drawPath(path);
    }
    for (const Dxf::Polyline &poly : m_drawing->polylines) {
        if (!shown(poly.source) || poly.points.empty())
            continue;
        QPolygonF polygon;
        for (const Dxf::Point &p : poly.points)
            polygon << QPointF(p.x, p.y);
        if (poly.closed)
            painter.drawPolygon(polygon);
        else
            painter.drawPolyline(polygon);
    }

    // The outline and the origin.
    QPen outline(QColor(90, 90, 90), 1.5);
    outline.setCosmetic(true);
    painter.setPen(outline);
    QPolygonF plate;
    for (const Dxf::Point &p : m_recognition->outline)
        plate << QPointF(p.x, p.y);
    painter.drawPolygon(plate);
    const QPointF origin = toView.map(QPointF(m_recognition->origin.x, m_recognition->origin.y));

    // The holes, in the view's own coordinates so that numbers read upright.
    painter.resetTransform();
    auto drawHole = [&](const Dxf::Hole &hole, const QColor &colour, const QString &number) {
        const QPointF c = toView.map(QPointF(hole.centre.x, hole.centre.y));
        const double r = std::max(3.0, DrawnDiameter(hole) / 2 * scale);
        painter.setPen(QPen(colour, 2));
        painter.setBrush(QColor(colour.red(), colour.green(), colour.blue(), 50));
        if (hole.kind == HoleKind::Elongated) {
            const double length = std::max(2 * r, double(hole.length) / 1000 * scale);
            painter.save();
            painter.translate(c);
            painter.rotate(-hole.angle);
            painter.drawRoundedRect(QRectF(-length / 2, -r, length, 2 * r), r, r);
            painter.restore();
        } else {
            painter.drawEllipse(c, r, r);
        }
        if (!number.isEmpty()) {
            painter.setPen(colour.darker(140));
            painter.drawText(c + QPointF(r + 2, -r - 2), number);
        }
    };
    for (const Dxf::Hole &hole : m_recognition->outside)
        drawHole(hole, QColor(150, 150, 150), QString());
    for (std::size_t i = 0; i < m_recognition->holes.size(); ++i) {
        const Dxf::Hole &hole = m_recognition->holes[i];
        drawHole(hole, hole.kind == HoleKind::None ? QColor(210, 30, 30) : QColor(20, 90, 200),
                 QString::number(i + 1));
    }
    painter.setPen(QPen(QColor(0, 140, 60), 2));
    painter.drawLine(origin, origin + QPointF(24, 0));
    painter.drawLine(origin, origin + QPointF(0, -24));
    painter.drawText(origin + QPointF(4, 14), QStringLiteral("原点"));
}

DxfImportWindow::DxfImportWindow(QWidget *parent, const QString &drawingPath, Dxf::Drawing drawing,
                                 const Dxf::Values &current, const QString &height)
    : QDialog(parent), m_drawing(std::move(drawing)), m_current(current) {
    setWindowTitle(QStringLiteral("DXF読込"));
    setAccessibleName(QStringLiteral("DXF読込"));

    auto *file = new QLabel(QStringLiteral("図面: %1").arg(QFileInfo(drawingPath).fileName()), this);
    file->setToolTip(drawingPath);

    Material = Choice(this, QStringLiteral("材質"), {QStringLiteral("SUS"), QStringLiteral("SS")});
    Material->setCurrentIndex(Dxf::DefaultMaterial(current) == Dxf::Material::Ss ? 1 : 0);
    Height = new QLineEdit(height, this);
    Height->setAccessibleName(QStringLiteral("材料高さ"));
    Chamfer = Choice(this, QStringLiteral("面取り"), {QStringLiteral("OFF"), QStringLiteral("ON")});
    Origin =
        Choice(this, QStringLiteral("原点"), {QStringLiteral("外形の左下"), QStringLiteral("図面の原点")});
    Order = Choice(this, QStringLiteral("並び順"), {QStringLiteral("X→Y"), QStringLiteral("図面順")});
    auto *choices = new QFormLayout;
    choices->addRow(QStringLiteral("材質(&M)"), Material);
    choices->addRow(QStringLiteral("材料高さ(&H)"), Height);
    choices->addRow(QStringLiteral("面取り(&C)"), Chamfer);
    choices->addRow(QStringLiteral("原点(&O)"), Origin);
    choices->addRow(QStringLiteral("並び順(&R)"), Order);

    Layers = new QListWidget(this);
    Layers->setAccessibleName(QStringLiteral("画層"));
    for (const Dxf::Layer &layer : m_drawing.layers) {
        QString text = layer.name;
        if (layer.off)
            text += QStringLiteral("（非表示）");
        if (layer.frozen)
            text += QStringLiteral("（凍結）");
        auto *item = new QListWidgetItem(text, Layers);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setCheckState(layer.Shown() ? Qt::Checked : Qt::Unchecked);
    }
    auto *layerLabel = new QLabel(QStringLiteral("画層(&L)"), this);
    layerLabel->setBuddy(Layers);

    auto *left = new QVBoxLayout;
    left->addWidget(file);
    left->addLayout(choices);
    left->addWidget(layerLabel);
    left->addWidget(Layers, 1);

    View = new DxfDrawingView(this);
    auto *top = new QHBoxLayout;
    top->addLayout(left);
    top->addWidget(View, 1);

    Holes = new QTableWidget(0, 8, this);
    Holes->setAccessibleName(QStringLiteral("穴の候補"));
    Holes->setHorizontalHeaderLabels({QStringLiteral("番号"), QStringLiteral("種類"), QStringLiteral("X"),
                                      QStringLiteral("Y"), QStringLiteral("長さ"), QStringLiteral("径"),
                                      QStringLiteral("角度"), QStringLiteral("図面では")});
    Holes->verticalHeader()->hide();
    Holes->verticalHeader()->setDefaultSectionSize(Holes->fontMetrics().height() + 6);
    Holes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Holes->setSelectionBehavior(QAbstractItemView::SelectRows);
    Holes->horizontalHeader()->setStretchLastSection(true);
    Holes->setTabKeyNavigation(false);
    Ignored = new QLabel(this);
    Ignored->setWordWrap(true);
    Verdict = new QLabel(this);
    Verdict->setWordWrap(true);

    auto *rules = new QLabel(Dxf::RecognitionRules(), this);
    rules->setWordWrap(true);
    auto *rulesBox = new QGroupBox(QStringLiteral("穴の読み取り方"), this);
    auto *rulesLayout = new QVBoxLayout(rulesBox);
    rulesLayout->addWidget(rules);
    rulesBox->setToolTip(Dxf::RecognitionRules());

    Take = new QPushButton(QStringLiteral("取り込む"), this);
    Cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    Take->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Verdict, 1);
    buttons->addWidget(Take);
    buttons->addWidget(Cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 3);
    layout->addWidget(Holes, 2);
    layout->addWidget(Ignored);
    layout->addWidget(rulesBox);
    layout->addLayout(buttons);
    resize(980, 820);

    connect(Origin, &QComboBox::currentIndexChanged, this, &DxfImportWindow::Recognise);
    connect(Order, &QComboBox::currentIndexChanged, this, &DxfImportWindow::Recognise);
    connect(Layers, &QListWidget::itemChanged, this, &DxfImportWindow::Recognise);
    connect(Material, &QComboBox::currentIndexChanged, this, &DxfImportWindow::Judge);
    connect(Chamfer, &QComboBox::currentIndexChanged, this, &DxfImportWindow::Judge);
    connect(Height, &QLineEdit::textChanged, this, &DxfImportWindow::Judge);
    connect(Take, &QPushButton::clicked, this, &DxfImportWindow::TakeClicked);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
    Recognise();
}

void DxfImportWindow::Recognise() {
    Dxf::RecognitionChoices choices;
    choices.origin = Origin->currentIndex() == 1 ? Dxf::Origin::Drawing : Dxf::Origin::Outline;
    choices.order = Order->currentIndex() == 1 ? Dxf::Order::AsDrawn : Dxf::Order::ByPosition;
    for (int i = 0; i < Layers->count(); ++i)
        choices.layersUsed.push_back(Layers->item(i)->checkState() == Qt::Checked);
    m_recognition = Dxf::RecogniseHoles(m_drawing, choices);
    View->Show(&m_drawing, &m_recognition, choices.layersUsed);

    Holes->setRowCount(0);
    auto addRow = [this](const QString &number, const Dxf::Hole &hole, bool outside) {
        const int row = Holes->rowCount();
        Holes->insertRow(row);
        const bool elongated = hole.kind == HoleKind::Elongated;
        const QStringList cells = {
            number,
            Dxf::ShapeName(hole),
            Mm(hole.x),
            Mm(hole.y),
            elongated ? Mm(hole.length) : QString(),
            elongated || hole.kind == HoleKind::Large ? Mm(hole.diameter) : QString(),
            elongated ? QString::number(hole.angle) : QString(),
            outside ? QStringLiteral("外形の外（取りません）: %1").arg(hole.seen) : hole.seen,
        };
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells[column]);
            if (outside)
                item->setForeground(Qt::gray);
            else if (hole.kind == HoleKind::None)
                item->setForeground(QColor(200, 0, 0));
            Holes->setItem(row, column, item);
        }
    };
    for (std::size_t i = 0; i < m_recognition.holes.size(); ++i)
        addRow(QString::number(i + 1), m_recognition.holes[i], false);
    for (const Dxf::Hole &hole : m_recognition.outside)
        addRow(QStringLiteral("－"), hole, true);
    Holes->resizeColumnsToContents();

    QStringList ignored;
    for (const auto &[kind, count] : m_recognition.unused)
        ignored << QStringLiteral("%1 %2").arg(kind).arg(count);
    Ignored->setText(ignored.isEmpty()
                         ? QStringLiteral("使わなかった図形: なし")
                         : QStringLiteral("使わなかった図形: %1").arg(ignored.join(QStringLiteral("、"))));
    Judge();
}

Dxf::TakeChoices DxfImportWindow::Choices() const {
    return {Material->currentIndex() == 1 ? Dxf::Material::Ss : Dxf::Material::Sus, Height->text(),
            Chamfer->currentIndex() == 1};
}

void DxfImportWindow::Judge() {
    const auto taken = Dxf::TakeHoles(m_current, m_recognition, Choices());
    if (const auto *refusal = std::get_if<Dxf::TakeRefusal>(&taken)) {
        Verdict->setText(QStringLiteral("取り込めません: %1").arg(refusal->message));
        Verdict->setStyleSheet(QStringLiteral("color: #c00000"));
        Take->setEnabled(false);
    } else {
        Verdict->setText(QStringLiteral("%1 個の穴を取り込みます。残りの行は空きになります。")
                             .arg(m_recognition.holes.size()));
        Verdict->setStyleSheet(QString());
        Take->setEnabled(true);
    }
    Take->setToolTip(Take->isEnabled() ? QString() : Verdict->text());
}

void DxfImportWindow::TakeClicked() {
    const auto taken = Dxf::TakeHoles(m_current, m_recognition, Choices());
    if (!std::holds_alternative<Dxf::Values>(taken))
        return;
    m_taken = std::get<Dxf::Values>(taken);
    accept();
}

std::optional<Dxf::Values> ShowDxfImport(QWidget *parent, const QString &drawingPath,
                                         const Dxf::Values &current, const QString &height) {
    LastDrawingFolder = QFileInfo(drawingPath).absolutePath();
    auto read = Dxf::ReadDrawing(drawingPath);
    if (const auto *error = std::get_if<Dxf::ReadError>(&read)) {
        tk::MsgBox(error->message);
        return std::nullopt;
    }
    DxfImportWindow window(parent, drawingPath, std::move(std::get<Dxf::Drawing>(read)), current, height);
    window.exec();
    return window.Taken();
}

QString DrawingFolder(const QString &dataFilePath) {
    if (!LastDrawingFolder.isEmpty() && QDir(LastDrawingFolder).exists())
        return LastDrawingFolder;
    return dataFilePath.isEmpty() ? QDir::homePath() : QFileInfo(dataFilePath).absolutePath();
}

std::optional<Dxf::Values> ChooseDxfAndImport(QWidget *parent, const QString &dataFilePath,
                                              const Dxf::Values &current, const QString &height) {
    const QString path =
        QFileDialog::getOpenFileName(parent, QStringLiteral("DXF読込"), DrawingFolder(dataFilePath),
                                     QStringLiteral("DXF 図面 (*.dxf *.DXF)"));
    if (path.isEmpty())
        return std::nullopt;
    return ShowDxfImport(parent, path, current, height);
}

#include "DxfImportWindow.moc"
