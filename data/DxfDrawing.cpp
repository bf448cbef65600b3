#include "data/DxfDrawing.h"

#include "data/Cp932.h"
#include "data/SafeFileIo.h"

#include <dime/Input.h>
#include <dime/Model.h>
#include <dime/entities/Arc.h>
#include <dime/entities/Block.h>
#include <dime/entities/Circle.h>
#include <dime/entities/Entity.h>
#include <dime/entities/Insert.h>
#include <dime/entities/LWPolyline.h>
#include <dime/entities/Line.h>
#include <dime/entities/Polyline.h>
#include <dime/entities/Vertex.h>
#include <dime/sections/EntitiesSection.h>
#include <dime/sections/HeaderSection.h>
#include <dime/sections/TablesSection.h>
#include <dime/tables/LayerTable.h>
#include <dime/tables/Table.h>

#include <QHash>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <numbers>
#include <string>
#include <string_view>
#include <unordered_map>

// libdime frees arrays of its own (a table's name, among others) with delete
// where new[] made them; harmless for char arrays, but AddressSanitizer stops
// every process that reads a drawing. Only that check is left out.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TM_DXF_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(TM_DXF_ASAN)
extern "C" const char *__asan_default_options() {
    return "alloc_dealloc_mismatch=0";
}
#endif

namespace Dxf {

namespace {

// The reader keeps every number in single precision: half a unit in the last
// place of a value v is at most this much of v.
constexpr double FloatHalfUlp = 1.0 / (1 << 24);

// clang-format off
struct UnitRow { int code; double millimetres; };
constexpr UnitRow UnitTable[] = {
    {0, 1}, {1, 25.4}, {2, 304.8}, {3, 1609344}, {4, 1}, {5, 10}, {6, 1000}, {7, 1e6},
    {8, 25.4e-6}, {9, 0.0254}, {10, 914.4}, {11, 1e-7}, {12, 1e-6}, {13, 1e-3},
    {14, 100}, {15, 1e4}, {16, 1e5},
};
// clang-format on

// Plane transform x' = a x + b y + e, y' = c x + d y + f, with the error in
// millimetres that the single-precision numbers of the chain of block
// references bring into every point placed through it.
struct Transform {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    double uncertainty = 0;

    Point Map(double x, double y) const { return {a * x + b * y + e, c * x + d * y + f}; }
    double Determinant() const { return a * d - b * c; }
    double Scale() const { return std::sqrt(std::abs(Determinant())); }
    // Circles stay circles only where both axes scale alike and stay square.
    bool Conformal() const {
        const double xx = a * a + c * c, yy = b * b + d * d;
        return std::abs(a * b + c * d) <= 1e-9 * (xx + yy) && std::abs(xx - yy) <= 1e-9 * (xx + yy);
    }
    Transform Then(const Transform &outer) const {
        Transform t;
        t.a = outer.a * a + outer.b * c;
        t.b = outer.a * b + outer.b * d;
        t.c = outer.c * a + outer.d * c;
        t.d = outer.c * b + outer.d * d;
        t.e = outer.a * e + outer.b * f + outer.e;
        t.f = outer.c * e + outer.d * f + outer.f;
        t.uncertainty = outer.uncertainty;
        return t;
    }
};

Transform Translation(double x, double y) {
    Transform t;
    t.e = x;
    t.f = y;
    return t;
}

Transform Rotation(double degrees) {
    const double r = degrees * std::numbers::pi / 180;
    Transform t;
    t.a = std::cos(r);
    t.b = -std::sin(r);
    t.c = std::sin(r);
    t.d = std::cos(r);
    return t;
}

Transform Scaling(double x, double y) {
    Transform t;
    t.a = x;
    t.d = y;
    return t;
}

// An entity drawn with its extrusion pointing down has its own x axis mirrored.
Transform ObjectSystem(const dimeVec3f &extrusion) {
    return extrusion[2] < 0 ? Scaling(-1, 1) : Transform();
}

// No plate is a thousand kilometres wide: beyond that (or not a number at
// all) a coordinate is a broken one, and the shape is left out.
constexpr double FarthestMillimetres = 1e12;

bool Sane(std::initializer_list<double> values) {
    for (double v : values) {
        if (!(std::abs(v) <= FarthestMillimetres))
            return false;
    }
    return true;
}

double Magnitude(std::initializer_list<double> values) {
    double m = 0;
    for (double v : values)
        m = std::max(m, std::abs(v));
    return m;
}

QString HeaderString(const dimeHeaderSection *header, const char *name) {
    int codes[4];
    dimeParam params[4];
    if (header && header->getVariable(name, codes, params, 4) > 0 && codes[0] >= 0 && codes[0] < 10 &&
        params[0].string_data)
        return QString::fromLatin1(params[0].string_data);
    return {};
}

std::optional<int> HeaderInteger(const dimeHeaderSection *header, const char *name) {
    int codes[4];
    dimeParam params[4];
    if (header && header->getVariable(name, codes, params, 4) > 0 && codes[0] >= 70 && codes[0] < 80)
        return params[0].int16_data;
    return std::nullopt;
}

QString LinetypeOf(const dimeRecordHolder *holder) {
    dimeParam param;
    if (holder->getRecord(6, param) && param.string_data)
        return QString::fromLatin1(param.string_data);
    return {};
}

bool IsCentreLinetype(const QString &linetype) {
    return linetype.contains(QLatin1String("CENTER"), Qt::CaseInsensitive) ||
           linetype.contains(QLatin1String("CENTRE"), Qt::CaseInsensitive);
}

class Flattener {
  public:
    explicit Flattener(Drawing &drawing) : m_drawing(drawing) {}

    void ReadLayers(dimeModel &model) {
        auto *tables = static_cast<dimeTablesSection *>(model.findSection("TABLES"));
        if (tables) {
            for (int t = 0; t < tables->getNumTables(); ++t) {
                dimeTable *table = tables->getTable(t);
                for (int i = 0; i < table->getNumTableEntries(); ++i) {
                    dimeTableEntry *entry = table->getTableEntry(i);
                    const char *tableName = entry->getTableName();
                    if (!tableName || std::strcmp(tableName, "LAYER") != 0)
                        continue;
                    auto *layer = static_cast<dimeLayerTable *>(entry);
                    dimeParam flags;
                    const bool frozen = layer->getRecord(70, flags) && (flags.int16_data & 1);
                    // The model's own layer list drops the sign of the colour and the
                    // flags, so off and frozen are read from the table itself.
                    const int index = LayerIndex(layer->getLayerName());
                    m_drawing.layers[index].off = layer->getColorNumber() < 0;
                    m_drawing.layers[index].frozen = frozen;
                    m_centreLayers.resize(m_drawing.layers.size());
                    m_centreLayers[index] = IsCentreLinetype(LinetypeOf(layer));
                }
            }
        }
    }

    // False when the expansion went beyond the bound.
    bool Flatten(dimeModel &model) {
        auto *entities = static_cast<dimeEntitiesSection *>(model.findSection("ENTITIES"));
        if (!entities)
            return true;
        Transform units = Scaling(m_drawing.millimetresPerUnit, m_drawing.millimetresPerUnit);
        for (int i = 0; i < entities->getNumEntities(); ++i) {
            dimeEntity *entity = entities->getEntity(i);
            if (entity->getEntityFlags() & FLAG_PAPERSPACE)
                continue;
            if (!Place(entity, units, -1, 0))
                return false;
        }
        return true;
    }

  private:
    int LayerIndex(const char *rawName) {
        // libdime keeps one copy of each layer name: most look-ups end here.
        const auto seen = m_layerByPointer.find(rawName);
        if (seen != m_layerByPointer.end())
            return seen->second;
        const int index = LayerIndexByName(rawName);
        m_layerByPointer.emplace(rawName, index);
        return index;
    }

    int LayerIndexByName(const char *rawName) {
        const QByteArray raw(rawName ? rawName : "0");
        const auto found = m_layerIndex.constFind(raw);
        if (found != m_layerIndex.constEnd())
            return *found;
        const int index = int(m_drawing.layers.size());
        m_drawing.layers.push_back({DecodeText(raw, m_drawing.codePage, m_drawing.version), false, false});
        m_layerIndex.insert(raw, index);
        m_centreLayers.resize(m_drawing.layers.size());
        return index;
    }

    // Inside a block, entities on layer 0 take the layer of the reference.
    int EffectiveLayer(const dimeEntity *entity, int inherited) {
        const char *name = entity->getLayerName();
        if (inherited >= 0 && (!name || std::strcmp(name, "0") == 0))
            return inherited;
        return LayerIndex(name);
    }

    Source SourceOf(int layer, const Transform &t, double rawMagnitude) {
        const double mm = rawMagnitude * FloatHalfUlp * t.Scale() + t.uncertainty;
        return {layer, m_order++, mm};
    }

    bool SaneShape(const Circle &c) { return Sane({c.centre.x, c.centre.y, c.radius}); }
    bool SaneShape(const Arc &a) { return Sane({a.centre.x, a.centre.y, a.radius, a.start, a.end}); }
    bool SaneShape(const Line &l) { return Sane({l.a.x, l.a.y, l.b.x, l.b.y}); }
    bool SaneShape(const Polyline &p) {
        for (std::size_t i = 0; i < p.points.size(); ++i) {
            if (!Sane({p.points[i].x, p.points[i].y, p.bulges[i]}))
                return false;
        }
        return true;
    }
    // Drops the shape just placed when its numbers are broken.
    template <typename Shape> void KeepIfSane(std::vector<Shape> &shapes) {
        if (!SaneShape(shapes.back())) {
            shapes.pop_back();
            Ignore("OUT_OF_RANGE");
        }
    }

    void Ignore(std::string_view kind) {
        const auto found = m_ignored.find(kind);
        if (found != m_ignored.end())
            ++found->second;
        else
            m_ignored.emplace(kind, 1);
    }

  public:
    void CountIgnored() {
        for (const auto &[kind, count] : m_ignored)
            m_drawing.ignored[QString::fromStdString(kind)] += count;
    }

  private:
    bool Place(dimeEntity *entity, const Transform &t, int inherited, int depth) {
        if (++m_placed > MaxExpandedEntities)
            return false;
        const char *kind = entity->getEntityName() ? entity->getEntityName() : "";
        const int layer = EffectiveLayer(entity, inherited);
        if (std::strcmp(kind, "INSERT") == 0)
            return PlaceInsert(static_cast<dimeInsert *>(entity), t, layer, depth);

        // Only an entity that names its own line type carries one.
        const QString linetype = entity->getEntityFlags() & FLAG_LINETYPE ? LinetypeOf(entity) : QString();
        const bool byLayer =
            linetype.isEmpty() || linetype.compare(QLatin1String("BYLAYER"), Qt::CaseInsensitive) == 0;
        if (byLayer ? m_centreLayers[layer] : IsCentreLinetype(linetype)) {
            Ignore("CENTERLINE");
            return true;
        }
        if (std::strcmp(kind, "CIRCLE") == 0) {
            auto *circle = static_cast<dimeCircle *>(entity);
            const Transform w = ObjectSystem(circle->getExtrusionDir()).Then(t);
            if (!w.Conformal()) {
                Ignore("ELLIPSE");
                return true;
            }
            const dimeVec3f &c = circle->getCenter();
            m_drawing.circles.push_back({w.Map(c[0], c[1]), circle->getRadius() * w.Scale(),
                                         SourceOf(layer, w, Magnitude({c[0], c[1], circle->getRadius()}))});
            KeepIfSane(m_drawing.circles);
        } else if (std::strcmp(kind, "ARC") == 0) {
            auto *arc = static_cast<dimeArc *>(entity);
            const Transform w = ObjectSystem(arc->getExtrusionDir()).Then(t);
            if (!w.Conformal()) {
                Ignore("ELLIPSE");
                return true;
            }
            dimeVec3f c;
            arc->getCenter(c);
            const double r = arc->getRadius();
            const double s = arc->getStartAngle() * std::numbers::pi / 180;
            const double e = arc->getEndAngle() * std::numbers::pi / 180;
            const Point centre = w.Map(c[0], c[1]);
            const Point from = w.Map(c[0] + r * std::cos(s), c[1] + r * std::sin(s));
            const Point to = w.Map(c[0] + r * std::cos(e), c[1] + r * std::sin(e));
            double start = std::atan2(from.y - centre.y, from.x - centre.x) * 180 / std::numbers::pi;
            double end = std::atan2(to.y - centre.y, to.x - centre.x) * 180 / std::numbers::pi;
            // A mirror turns an anticlockwise arc clockwise: swap its ends.
            if (w.Determinant() < 0)
                std::swap(start, end);
            m_drawing.arcs.push_back(
                {centre, r * w.Scale(), start, end, SourceOf(layer, w, Magnitude({c[0], c[1], r}))});
            KeepIfSane(m_drawing.arcs);
        } else if (std::strcmp(kind, "LINE") == 0) {
            auto *line = static_cast<dimeLine *>(entity);
            const dimeVec3f &a = line->getCoords(0);
            const dimeVec3f &b = line->getCoords(1);
            m_drawing.lines.push_back({t.Map(a[0], a[1]), t.Map(b[0], b[1]),
                                       SourceOf(layer, t, Magnitude({a[0], a[1], b[0], b[1]}))});
            KeepIfSane(m_drawing.lines);
        } else if (std::strcmp(kind, "LWPOLYLINE") == 0) {
            auto *poly = static_cast<dimeLWPolyline *>(entity);
            const Transform w = ObjectSystem(poly->getExtrusionDir()).Then(t);
            Polyline out;
            out.closed = poly->getFlags() & 1;
            double magnitude = 0;
            const dxfdouble *bulges = poly->getBulges();
            // A vertex count without vertices leaves libdime's arrays unmade.
            const int count = poly->getXCoords() && poly->getYCoords() ? poly->getNumVertices() : 0;
            for (int i = 0; i < count; ++i) {
                const double x = poly->getXCoords()[i], y = poly->getYCoords()[i];
                magnitude = std::max(magnitude, Magnitude({x, y}));
                out.points.push_back(w.Map(x, y));
                const double bulge = bulges ? bulges[i] : 0;
                out.bulges.push_back(w.Determinant() < 0 ? -bulge : bulge);
            }
            out.source = SourceOf(layer, w, magnitude);
            m_drawing.polylines.push_back(std::move(out));
            KeepIfSane(m_drawing.polylines);
        } else if (std::strcmp(kind, "POLYLINE") == 0) {
            auto *poly = static_cast<dimePolyline *>(entity);
            // Meshes and polyface meshes are surfaces, not outlines.
            if (poly->getFlags() & (16 | 64)) {
                Ignore("POLYLINE(MESH)");
                return true;
            }
            const bool threeD = poly->getFlags() & 8;
            const Transform w = threeD ? t : ObjectSystem(poly->getExtrusionDir()).Then(t);
            Polyline out;
            out.closed = poly->getFlags() & 1;
            double magnitude = 0;
            for (int i = 0; i < poly->getNumCoordVertices(); ++i) {
                dimeVertex *vertex = poly->getCoordVertex(i);
                if (!vertex)
                    continue;
                const dimeVec3f &p = vertex->getCoords();
                magnitude = std::max(magnitude, Magnitude({p[0], p[1]}));
                out.points.push_back(w.Map(p[0], p[1]));
                dimeParam bulge;
                const double b = !threeD && vertex->getRecord(42, bulge) ? bulge.double_data : 0;
                out.bulges.push_back(w.Determinant() < 0 ? -b : b);
            }
            out.source = SourceOf(layer, w, magnitude);
            m_drawing.polylines.push_back(std::move(out));
            KeepIfSane(m_drawing.polylines);
        } else {
            Ignore(kind);
        }
        return true;
    }

    bool PlaceInsert(dimeInsert *insert, const Transform &outer, int layer, int depth) {
        dimeBlock *block = insert->getBlock();
        if (!block) {
            Ignore("INSERT");
            return true;
        }
        if (depth >= MaxBlockDepth)
            return false;
        dimeParam param;
        const int columns = insert->getRecord(70, param) ? std::max<int>(1, param.int16_data) : 1;
        const int rows = insert->getRecord(71, param) ? std::max<int>(1, param.int16_data) : 1;
        const double columnSpacing = insert->getRecord(44, param) ? double(param.double_data) : 0;
        const double rowSpacing = insert->getRecord(45, param) ? double(param.double_data) : 0;
        dimeVec3f extrusion(0, 0, 1);
        if (insert->getRecord(230, param))
            extrusion[2] = param.double_data;

        const dimeVec3f &at = insert->getInsertionPoint();
        const dimeVec3f &scale = insert->getScale();
        const dimeVec3f &base = block->getBasePoint();
        const double uncertainty =
            outer.uncertainty + Magnitude({at[0], at[1], base[0] * scale[0], base[1] * scale[1],
                                           columns * columnSpacing, rows * rowSpacing}) *
                                    FloatHalfUlp * 4 * outer.Scale();
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                // Every copy counts, so that a huge array of an empty block is bounded too.
                m_placed += std::max(1, block->getNumEntities());
                if (m_placed > MaxExpandedEntities)
                    return false;
                // Array steps run along the reference's rotated axes and are not scaled.
                Transform t = Translation(-base[0], -base[1])
                                  .Then(Scaling(scale[0], scale[1]))
                                  .Then(Translation(column * columnSpacing, row * rowSpacing))
                                  .Then(Rotation(insert->getRotAngle()))
                                  .Then(Translation(at[0], at[1]))
                                  .Then(ObjectSystem(extrusion))
                                  .Then(outer);
                t.uncertainty = uncertainty;
                for (int i = 0; i < block->getNumEntities(); ++i) {
                    if (!Place(block->getEntity(i), t, layer, depth + 1))
                        return false;
                }
            }
        }
        return true;
    }

    Drawing &m_drawing;
    QHash<QByteArray, int> m_layerIndex;
    std::unordered_map<const char *, int> m_layerByPointer;
    std::map<std::string, int, std::less<>> m_ignored;
    std::vector<bool> m_centreLayers;
    int m_order = 0;
    qint64 m_placed = 0;
};

// The reader wants a C stream; bytes in memory are given one without a file.
struct Stream {
    FILE *file = nullptr;
    std::unique_ptr<QTemporaryFile> spill;
    ~Stream() {
        if (file)
            std::fclose(file);
    }
};

bool OpenStream(Stream &stream, QByteArrayView bytes) {
#if defined(Q_OS_UNIX)
    stream.file = ::fmemopen(const_cast<char *>(bytes.data()), size_t(bytes.size()), "rb");
#else
    stream.spill = std::make_unique<QTemporaryFile>();
    if (!stream.spill->open() || stream.spill->write(bytes.data(), bytes.size()) != bytes.size())
        return false;
    stream.spill->close();
    stream.file = std::fopen(QFile::encodeName(stream.spill->fileName()).constData(), "rb");
#endif
    return stream.file != nullptr;
}

// The outline of a text drawing, checked before libdime sees it: pairs of a
// group code line and a value line, every SECTION closed by ENDSEC, and EOF
// at the end. libdime reads past the end of a section that never closes.
struct Structure {
    enum class Fault { None, NotText, Cut, Broken };
    Fault fault = Fault::None;
    int line = 0; // 1-based line of the fault
};

// libdime sizes the arrays of a light-weight polyline and of a spline by the
// counts the entity gives and then fills them from the groups that follow,
// without checking one against the other: a count given twice, late, or
// short of its values makes it read or write beyond them. A table's
// negative size makes it throw. Such an entity is broken, and refused here.
class CountedEntity {
  public:
    void Start(QByteArrayView kind, int line) {
        m_kind = kind == "LWPOLYLINE" ? Kind::LwPolyline
                 : kind == "SPLINE"   ? Kind::Spline
                 : kind == "TABLE"    ? Kind::Table
                                      : Kind::Other;
        m_line = line;
        m_counts.fill(-1);
        m_values.fill(0);
        m_broken = false;
    }
    void Group(int code, QByteArrayView value) {
        if (m_kind == Kind::Other)
            return;
        // A table's size, which libdime allocates as given.
        if (m_kind == Kind::Table) {
            m_broken |= code == 70 && value.toInt() < 0;
            return;
        }
        for (std::size_t i = 0; i < Rules().size(); ++i) {
            const Rule &rule = Rules()[i];
            if (rule.kind != m_kind)
                continue;
            if (code == rule.countCode) {
                bool ok = false;
                const int count = value.toInt(&ok);
                m_broken |= !ok || count < 0 || m_counts[i] >= 0 || m_values[i] > 0;
                m_counts[i] = count;
            } else if (code == rule.valueCode || code == rule.alsoCode) {
                m_broken |= m_counts[i] < 0;
                if (code == rule.valueCode)
                    ++m_values[i];
                else
                    m_broken |= ++m_also[i] > m_counts[i];
            }
        }
    }
    // The line of the entity when it ended broken; 0 when it is sound.
    int End() {
        if (m_kind == Kind::Other)
            return 0;
        for (std::size_t i = 0; i < Rules().size(); ++i) {
            if (Rules()[i].kind == m_kind && m_counts[i] >= 0)
                m_broken |= m_values[i] != m_counts[i];
        }
        const int line = m_broken ? m_line : 0;
        m_kind = Kind::Other;
        m_also.fill(0);
        return line;
    }

  private:
    enum class Kind { Other, LwPolyline, Spline, Table };
    struct Rule {
        Kind kind;
        int countCode;
        int valueCode; // one group per counted item
        int alsoCode;  // at most one group per counted item, or -1
    };
    // clang-format off
    static const std::array<Rule, 6> &Rules() {
        static const std::array<Rule, 6> rules = {{
            {Kind::LwPolyline, 90, 10, 42}, {Kind::LwPolyline, 90, 20, 40}, {Kind::LwPolyline, 90, 20, 41},
            {Kind::Spline, 72, 40, -1},     {Kind::Spline, 73, 10, 41},     {Kind::Spline, 74, 11, -1},
        }};
        return rules;
    }
    // clang-format on
    Kind m_kind = Kind::Other;
    int m_line = 0;
    std::array<int, 6> m_counts{};
    std::array<int, 6> m_values{};
    std::array<int, 6> m_also{};
    bool m_broken = false;
};

Structure CheckStructure(QByteArrayView bytes) {
    if (bytes.startsWith("AutoCAD Binary DXF"))
        return {Structure::Fault::NotText, 1};
    qsizetype at = 0;
    int line = 0;
    bool inSection = false;
    bool expectSectionName = false;
    bool sawSection = false;
    CountedEntity entity;
    while (at < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', at);
        if (end < 0)
            end = bytes.size();
        const QByteArrayView codeText = bytes.sliced(at, end - at).trimmed();
        ++line;
        const int codeLine = line;
        at = end + 1;
        if (codeText.isEmpty() && at >= bytes.size())
            break;
        bool ok = false;
        const int code = codeText.toInt(&ok);
        if (!ok || code < -5 || code > 1071)
            return {sawSection ? Structure::Fault::Broken : Structure::Fault::NotText, codeLine};
        if (at > bytes.size())
            return {Structure::Fault::Cut, codeLine};
        end = bytes.indexOf('\n', at);
        if (end < 0)
            end = bytes.size();
        const QByteArrayView value = bytes.sliced(at, end - at).trimmed();
        ++line;
        at = end + 1;
        if (expectSectionName) {
            if (code != 2)
                return {Structure::Fault::Broken, codeLine};
            expectSectionName = false;
            continue;
        }
        if (code != 0) {
            entity.Group(code, value);
            continue;
        }
        if (const int broken = entity.End())
            return {Structure::Fault::Broken, broken};
        entity.Start(value, codeLine);
        if (value == "SECTION") {
            if (inSection)
                return {Structure::Fault::Broken, codeLine};
            inSection = expectSectionName = sawSection = true;
        } else if (value == "ENDSEC") {
            if (!inSection)
                return {Structure::Fault::Broken, codeLine};
            inSection = false;
        } else if (value == "EOF") {
            if (inSection)
                return {Structure::Fault::Cut, codeLine};
            return {};
        } else if (!inSection) {
            return {sawSection ? Structure::Fault::Broken : Structure::Fault::NotText, codeLine};
        }
    }
    return {sawSection ? Structure::Fault::Cut : Structure::Fault::NotText, std::max(1, line)};
}

QString FileName(const QString &name) {
    const qsizetype slash = name.lastIndexOf(u'/');
    return slash < 0 ? name : name.mid(slash + 1);
}

ReadError Error(ReadError::Kind kind, const QString &message, int line = 0) {
    return {kind, message, line};
}

} // namespace

double MillimetresPerUnit(int insunits) {
    for (const UnitRow &row : UnitTable) {
        if (row.code == insunits)
            return row.millimetres;
    }
    return 0;
}

QString DecodeText(QByteArrayView bytes, const QString &codePage, const QString &version) {
    QString text;
    // R2007 (AC1021) and later always write UTF-8.
    const bool utf8 = version >= QLatin1String("AC1021");
    if (utf8) {
        text = QString::fromUtf8(bytes);
    } else if (codePage.compare(QLatin1String("ANSI_932"), Qt::CaseInsensitive) == 0) {
        text = Cp932::Decode(bytes).value_or(QString::fromLatin1(bytes));
    } else {
        QStringDecoder decoder(("windows-" + codePage.mid(5)).toLatin1().constData());
        text = decoder.isValid() && codePage.startsWith(QLatin1String("ANSI_"), Qt::CaseInsensitive)
                   ? decoder.decode(bytes)
                   : QString::fromLatin1(bytes);
    }
    // Characters outside the code page are written as \U+XXXX.
    for (qsizetype at = text.indexOf(QLatin1String("\\U+")); at >= 0;
         at = text.indexOf(QLatin1String("\\U+"), at)) {
        bool ok = false;
        const uint code = text.mid(at + 3, 4).toUInt(&ok, 16);
        if (ok && text.size() >= at + 7) {
            const QString character = QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
            text.replace(at, 7, character);
            at += character.size();
        } else {
            at += 3;
        }
    }
    return text;
}

std::variant<Drawing, ReadError> ParseDrawing(QByteArrayView bytes, const QString &name) {
    const QString file = FileName(name);
    if (bytes.size() > MaxDrawingBytes)
        return Error(
            ReadError::Kind::TooLarge,
            QStringLiteral("図面「%1」は大きすぎます（%2 MB まで）。").arg(file).arg(MaxDrawingBytes >> 20));
    if (bytes.trimmed().isEmpty())
        return Error(ReadError::Kind::NotDxf,
                     QStringLiteral("「%1」は空です。DXF の図面を選んでください。").arg(file));
    const Structure structure = CheckStructure(bytes);
    switch (structure.fault) {
    case Structure::Fault::None:
        break;
    case Structure::Fault::NotText:
        return Error(
            ReadError::Kind::NotDxf,
            QStringLiteral(
                "「%1」は DXF の図面ではありません。CAD から DXF（テキスト形式）で保存してください。")
                .arg(file),
            structure.line);
    case Structure::Fault::Cut:
        return Error(
            ReadError::Kind::Cut,
            QStringLiteral("図面「%1」は %2 行目で途切れています。ファイルをもう一度保存してください。")
                .arg(file)
                .arg(structure.line),
            structure.line);
    case Structure::Fault::Broken:
        return Error(
            ReadError::Kind::NotDxf,
            QStringLiteral("図面「%1」は %2 行目が壊れています。CAD から DXF で保存し直してください。")
                .arg(file)
                .arg(structure.line),
            structure.line);
    }

    Stream stream;
    if (!OpenStream(stream, bytes))
        return Error(ReadError::Kind::Unreadable, QStringLiteral("図面「%1」を読めません。").arg(file));
    dimeInput input;
    if (!input.setFileHandle(stream.file))
        return Error(ReadError::Kind::Unreadable, QStringLiteral("図面「%1」を読めません。").arg(file));
    // Not libdime's memory pool: it places objects on 4-byte boundaries, and
    // every call on one is undefined. Without it, libdime loses the vertex
    // arrays of each light-weight polyline (a known leak, suppressed in tests).
    dimeModel model;
    bool read = false;
    try {
        read = model.read(&input);
    } catch (const std::exception &) {
        // libdime allocates as the file says; what the pass above does not
        // catch must not escape into a window's event handler.
        read = false;
    }
    if (!read) {
        const int line = std::max(1, input.getFilePosition());
        return Error(
            ReadError::Kind::NotDxf,
            QStringLiteral(
                "「%1」は DXF の図面として読めません（%2 行目）。CAD から DXF で保存し直してください。")
                .arg(file)
                .arg(line),
            line);
    }
    if (!model.findSection("ENTITIES"))
        return Error(
            ReadError::Kind::NotDxf,
            QStringLiteral("「%1」には図形（ENTITIES）がありません。DXF の図面を選んでください。").arg(file));

    Drawing drawing;
    const auto *header = static_cast<const dimeHeaderSection *>(model.findSection("HEADER"));
    drawing.version = HeaderString(header, "$ACADVER");
    drawing.codePage = HeaderString(header, "$DWGCODEPAGE");
    drawing.unitsCode = HeaderInteger(header, "$INSUNITS").value_or(0);
    drawing.millimetresPerUnit = MillimetresPerUnit(drawing.unitsCode);
    if (drawing.millimetresPerUnit == 0)
        return Error(ReadError::Kind::Units,
                     QStringLiteral("図面「%1」の単位（$INSUNITS = %2）は長さの単位ではありません。mm "
                                    "で描いた図面を選んでください。")
                         .arg(file)
                         .arg(drawing.unitsCode));

    Flattener flattener(drawing);
    flattener.ReadLayers(model);
    bool flattened = false;
    try {
        flattened = flattener.Flatten(model);
    } catch (const std::bad_alloc &) {
        flattened = false;
    }
    flattener.CountIgnored();
    if (!flattened)
        return Error(
            ReadError::Kind::TooComplex,
            QStringLiteral("図面「%1」はブロックの入れ子が深すぎるか多すぎます（展開して %2 図形まで）。")
                .arg(file)
                .arg(MaxExpandedEntities));
    return drawing;
}

std::variant<Drawing, ReadError> ReadDrawing(const QString &path) {
    const SafeFileIo::ReadResult read = SafeFileIo::ReadFile(path, MaxDrawingBytes + 1);
    if (read.failure) {
        const QString file = FileName(path);
        switch (read.failure->fault) {
        case SafeFileIo::Fault::TimedOut:
            return Error(
                ReadError::Kind::Unreadable,
                QStringLiteral("図面「%1」の読み込みが終わりません。USB メモリなどを確かめてください。")
                    .arg(file));
        case SafeFileIo::Fault::NotRegular:
            return Error(ReadError::Kind::Unreadable,
                         QStringLiteral("「%1」はファイルではありません。").arg(file));
        default:
            return Error(ReadError::Kind::Unreadable,
                         QStringLiteral("図面「%1」を開けません（%2）。")
                             .arg(file, read.failure->reason.isEmpty() ? QStringLiteral("理由不明")
                                                                       : read.failure->reason));
        }
    }
    if (!read.complete)
        return Error(ReadError::Kind::TooLarge, QStringLiteral("図面「%1」は大きすぎます（%2 MB まで）。")
                                                    .arg(FileName(path))
                                                    .arg(MaxDrawingBytes >> 20));
    return ParseDrawing(read.bytes, path);
}

} // namespace Dxf
