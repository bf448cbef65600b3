/*
 * Turns the bytes of a text DXF drawing into a Drawing of shapes in millimetres, or into a
 * ReadError whose message names the file and often the line. Reader first walks the line pairs of
 * group code and value once, checking counted groups. In that pass it keeps layers from TABLES,
 * and blocks and entities as compact Records whose numbers and vertices sit in shared vectors;
 * names are interned as views into the bytes, which must outlive it. Only after that pass are
 * units, text decoding and layers settled. Expand then places model space depth first, entering
 * each block reference through an affine map and bounding the work by entity and depth limits.
 * ReadDrawing fetches the file under a size limit, and ParseDrawing turns running out of memory
 * into an error.
 */
#include "data/DxfDrawing.h"

#include "data/Cp932.h"
#include "data/SafeFileIo.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Dxf {

namespace {

// clang-format off
struct UnitRow { int code; double millimetres; };
constexpr UnitRow UnitTable[] = {
    {0, 1}, {1, 25.4}, {2, 304.8}, {3, 1609344}, {4, 1}, {5, 10}, {6, 1000}, {7, 1e6},
    {8, 25.4e-6}, {9, 0.0254}, {10, 914.4}, {11, 1e-7}, {12, 1e-6}, {13, 1e-3},
    {14, 100}, {15, 1e4}, {16, 1e5},
};
// clang-format on

// No number a drawing writes needs more characters than this; a longer field
// is refused before it is read.
constexpr std::size_t MaxNumberChars = 64;

// No plate is a thousand kilometres wide: beyond that a coordinate is a
// broken one, and the shape is left out.
constexpr double FarthestMillimetres = 1e12;

// Written as !(|v| <= limit) so that NaN, for which every comparison is false, fails just as
// infinity does.
bool Sane(std::initializer_list<double> values) {
    for (double v : values) {
        if (!(std::abs(v) <= FarthestMillimetres))
            return false;
    }
    return true;
}

// Lines are split at '\n' only, so this also drops the carriage return of CRLF files.
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The whole field as a number in the C locale, or nothing: never its leading part.
std::optional<double> WholeDouble(std::string_view field) {
    if (field.size() > MaxNumberChars)
        return std::nullopt;
    // from_chars takes no leading '+', so one is removed unless another sign follows: "+2.5" reads
    // 2.5, while "+-2" and "++2" are still refused.
    if (field.size() > 1 && field.front() == '+' && field[1] != '-' && field[1] != '+')
        field.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // The parse must end at the field's end, so "1.5mm" fails rather than giving 1.5. Out-of-range
    // values come back as errors, and inf or nan text is refused as not finite.
    if (error != std::errc() || end != field.data() + field.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int> WholeInteger(std::string_view field) {
    if (field.size() > MaxNumberChars)
        return std::nullopt;
    if (field.size() > 1 && field.front() == '+' && field[1] != '-' && field[1] != '+')
        field.remove_prefix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // Parsing into long long and then bounding catches values beyond 32 bits; "12.0" stops at the
    // dot and is refused.
    if (error != std::errc() || end != field.data() + field.size() || value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return int(value);
}

bool ContainsNoCase(std::string_view text, std::string_view needle) {
    // Only the text's letters are raised to upper case, so the needle must already be upper case.
    return std::search(text.begin(), text.end(), needle.begin(), needle.end(), [](char a, char b) {
               return (a >= 'a' && a <= 'z' ? char(a - 32) : a) == b;
           }) != text.end();
}

bool IsCentreLinetype(std::string_view linetype) {
    // Matches anywhere in the name and in any case: "Center2" and "MYCENTRE" both count.
    return ContainsNoCase(linetype, "CENTER") || ContainsNoCase(linetype, "CENTRE");
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    // Equal length plus containment means equality ignoring case, with b upper case: "ByLayer"
    // equals "BYLAYER".
    return a.size() == b.size() && ContainsNoCase(a, b);
}

// An affine map of space, x' = m x + t; the drawing's plane is its XY.
struct Affine {
    // Row i of m gives output coordinate i, and its columns are the images of the entity's X, Y
    // and Z axes.
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double t[3] = {0, 0, 0};

    Point Map(double x, double y, double z = 0) const {
        // Only x and y are returned: the drawing is flattened by dropping the mapped z.
        return {m[0][0] * x + m[0][1] * y + m[0][2] * z + t[0],
                m[1][0] * x + m[1][1] * y + m[1][2] * z + t[1]};
    }
    // Where a direction in the entity's own plane lands in the drawing's plane.
    Point Direction(double x, double y, double z = 0) const {
        // Leaves out t, since directions and axis vectors are not moved by a translation.
        return {m[0][0] * x + m[0][1] * y + m[0][2] * z, m[1][0] * x + m[1][1] * y + m[1][2] * z};
    }
    // this after inner: the map that applies inner first.
    Affine After(const Affine &inner) const {
        // A plain 3x3 product with the translation carried through: r(p) = m(inner.m p + inner.t)
        // + t.
        Affine r;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                r.m[i][j] = m[i][0] * inner.m[0][j] + m[i][1] * inner.m[1][j] + m[i][2] * inner.m[2][j];
            r.t[i] = m[i][0] * inner.t[0] + m[i][1] * inner.t[1] + m[i][2] * inner.t[2] + t[i];
        }
        return r;
    }
    // The plane part: how the entity's own XY plane lands on the drawing's.
    double Determinant() const { return m[0][0] * m[1][1] - m[0][1] * m[1][0]; }
    // The square root of the area factor: axes scaled by 2 and 8 give 4, which is the radius
    // factor whenever the map is conformal.
    double Scale() const { return std::sqrt(std::abs(Determinant())); }
    // Circles stay circles only where both axes scale alike and stay square.
    bool Conformal() const {
        // The mapped X column (a, c) and Y column (b, d) must be perpendicular and equally long,
        // within a relative 1e-9. A 30 degree turn gives xx = yy = 1 and a zero dot product.
        // Scaling X by 2 gives xx = 4 and yy = 1, so it fails.
        const double a = m[0][0], b = m[0][1], c = m[1][0], d = m[1][1];
        const double xx = a * a + c * c, yy = b * b + d * d;
        return std::abs(a * b + c * d) <= 1e-9 * (xx + yy) && std::abs(xx - yy) <= 1e-9 * (xx + yy);
    }
};

Affine Translation(double x, double y, double z = 0) {
    Affine a;
    a.t[0] = x;
    a.t[1] = y;
    a.t[2] = z;
    return a;
}

// Scales along the axes only; a negative factor mirrors that axis.
Affine Scaling(double x, double y, double z) {
    Affine a;
    a.m[0][0] = x;
    a.m[1][1] = y;
    a.m[2][2] = z;
    return a;
}

Affine Rotation(double degrees) {
    Affine a;
    // Quarter turns exactly, so that a block turned 90 degrees places its
    // entities without a rounding error.
    const double quarter = degrees / 90;
    double c = 0, s = 0;
    // The size bound keeps the cast to long long in range. k lands in 0..3 for negative turns too:
    // -90 degrees gives quarter -1, then (-1 % 4 + 4) % 4 = 3, so cos 0 and sin -1.
    if (quarter == std::floor(quarter) && std::abs(quarter) < 1e9) {
        const long long k = ((static_cast<long long>(quarter) % 4) + 4) % 4;
        constexpr double cs[4] = {1, 0, -1, 0}, sn[4] = {0, 1, 0, -1};
        c = cs[k];
        s = sn[k];
    } else {
        // Any other angle goes through radians, with the rounding that brings.
        const double r = degrees * std::numbers::pi / 180;
        c = std::cos(r);
        s = std::sin(r);
    }
    // An anticlockwise turn of the XY plane that leaves Z alone.
    a.m[0][0] = c;
    a.m[0][1] = -s;
    a.m[1][0] = s;
    a.m[1][1] = c;
    return a;
}

// The entity's own coordinate system for its extrusion direction, by the
// arbitrary-axis rule; (0, 0, -1) mirrors X, as mirrored entities are written.
Affine ObjectSystem(const double (&n)[3]) {
    // An extrusion straight up, of any length, is the drawing's own system.
    if (n[0] == 0 && n[1] == 0 && n[2] > 0)
        return {};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A zero, infinite or NaN extrusion also falls back to the identity rather than being divided
    // by.
    if (!(length > 0) || !std::isfinite(length))
        return {};
    const double z[3] = {n[0] / length, n[1] / length, n[2] / length};
    double x[3];
    if (std::abs(z[0]) < 1.0 / 64 && std::abs(z[1]) < 1.0 / 64) // world Y cross N
        x[0] = z[2], x[1] = 0, x[2] = -z[0];
    else // world Z cross N
        x[0] = -z[1], x[1] = z[0], x[2] = 0;
    // Normalising x keeps the columns unit length, and y = z × x completes a right-handed frame.
    // For (0, 0, -1) this gives x = (-1, 0, 0) and y = (0, 1, 0), so the plane part has
    // determinant -1.
    const double xl = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    for (double &v : x)
        v /= xl;
    const double y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
    Affine a;
    // The axes become the columns of m, so Map takes object coordinates into the drawing's.
    for (int i = 0; i < 3; ++i) {
        a.m[i][0] = x[i];
        a.m[i][1] = y[i];
        a.m[i][2] = z[i];
    }
    return a;
}

// An ellipse as a centre and the images of the unit axes, p(t) = c + A (cos t, sin t),
// brought to a major axis, a ratio and anticlockwise parameters.
Ellipse NormalEllipse(Point centre, double a, double b, double c, double d, double t0, double t1, bool full) {
    // A = R(phi) diag(s1, s2) R(theta), s1 >= |s2|.
    const double e = (a + d) / 2, f = (a - d) / 2, g = (c + b) / 2, h = (c - b) / 2;
    // q and r are the half sum and half difference of the singular values. So s1 = q + r is the
    // major semi-axis, and s2 = q - r is negative when A reflects. For A = diag(2, 1): e = 1.5, f
    // = 0.5 and g = h = 0, so s1 = 2, s2 = 1, both angles are 0, major is (2, 0) and ratio is 0.5.
    const double q = std::hypot(e, h), r = std::hypot(f, g);
    const double s1 = q + r, s2 = q - r;
    const double a1 = std::atan2(g, f), a2 = std::atan2(h, e);
    // theta turns the parameter and phi the major axis; both come from the two atan2 angles.
    const double theta = (a2 - a1) / 2, phi = (a2 + a1) / 2;
    Ellipse out;
    out.centre = centre;
    out.major = {s1 * std::cos(phi), s1 * std::sin(phi)};
    // A degenerate A with s1 = 0 gets ratio 0 instead of a division by zero.
    out.ratio = s1 > 0 ? std::abs(s2) / s1 : 0;
    constexpr double Turn = 2 * std::numbers::pi;
    if (full) {
        out.start = 0;
        out.end = Turn;
        return out;
    }
    // A reflection runs the parameter the other way: the ends swap.
    double start = s2 >= 0 ? t0 + theta : -(t1 + theta);
    // With the mirror diag(1, -1), theta is 0, so parameters 0..π/2 become start -π/2 and end -0,
    // which the wrap below makes 3π/2 and 0.
    double end = s2 >= 0 ? t1 + theta : -(t0 + theta);
    // fmod keeps the sign of its argument, so a negative result is moved up by one turn into [0,
    // 2π).
    start = std::fmod(start, Turn);
    end = std::fmod(end, Turn);
    out.start = start < 0 ? start + Turn : start;
    out.end = end < 0 ? end + Turn : end;
    return out;
}

enum class Kind : unsigned char {
    Other, // counted by its name
    Line,
    Circle,
    Arc,
    LwPolyline,
    Polyline,
    Vertex,
    SeqEnd,
    Insert,
    Attrib,
    Ellipse,
    Spline,
};

// clang-format off
struct KindRow { std::string_view name; Kind kind; };
constexpr KindRow KindTable[] = {
    {"LINE", Kind::Line}, {"CIRCLE", Kind::Circle}, {"ARC", Kind::Arc},
    {"LWPOLYLINE", Kind::LwPolyline}, {"POLYLINE", Kind::Polyline}, {"VERTEX", Kind::Vertex},
    {"SEQEND", Kind::SeqEnd}, {"INSERT", Kind::Insert}, {"ATTRIB", Kind::Attrib},
    {"ELLIPSE", Kind::Ellipse}, {"SPLINE", Kind::Spline},
};
// clang-format on

Kind KindOf(std::string_view name) {
    // Names match exactly and so must be upper case as written; anything else is Kind::Other and
    // is counted, not drawn.
    for (const KindRow &row : KindTable) {
        if (row.name == name)
            return row.kind;
    }
    return Kind::Other;
}

// One point of a polyline, spline or fit list; bulge (group 42) stays 0 except for polyline
// vertices.
struct Vertex {
    double x = 0, y = 0, z = 0, bulge = 0;
};

// Its entities are the records in [first, end); base is moved to the origin before a reference's
// scale and rotation.
struct Block {
    std::size_t first = 0; // its entities in Reader::m_records
    std::size_t end = 0;
    double base[3] = {0, 0, 0};
};

// Counts an entity gives for the groups that follow it: a count given twice,
// late, or short of its values makes the entity broken, as does a table of
// negative size.
class CountedEntity {
  public:
    // Called for every 0 group. Only LWPOLYLINE, SPLINE and TABLE are checked, and -1 in m_counts
    // means no count has been seen yet.
    void Start(std::string_view kind, int line) {
        m_kind = kind == "LWPOLYLINE" ? Which::LwPolyline
                 : kind == "SPLINE"   ? Which::Spline
                 : kind == "TABLE"    ? Which::Table
                                      : Which::Other;
        m_line = line;
        m_counts.fill(-1);
        m_values.fill(0);
        m_also.fill(0);
        m_broken = false;
    }
    bool Counting() const { return m_kind != Which::Other; }
    void Group(int code, std::string_view value) {
        // In a TABLE only group 70 is checked, and it must be a non-negative integer.
        if (m_kind == Which::Table) {
            if (code == 70) {
                const auto size = WholeInteger(value);
                m_broken |= !size || *size < 0;
            }
            return;
        }
        // A group may match several rules: for an LWPOLYLINE a 90 sets the count of all three, and
        // each 20 counts as a value of two of them.
        for (std::size_t i = 0; i < Rules().size(); ++i) {
            const Rule &rule = Rules()[i];
            if (rule.kind != m_kind)
                continue;
            if (code == rule.countCode) {
                const auto count = WholeInteger(value);
                // A count breaks the entity when it is no non-negative integer, when it repeats,
                // or when its values came before it.
                m_broken |= !count || *count < 0 || m_counts[i] >= 0 || m_values[i] > 0;
                m_counts[i] = count.value_or(0);
            } else if (code == rule.valueCode || code == rule.alsoCode) {
                // Any value or also group before its count breaks the entity. Values are tallied
                // for End, while also groups may not outnumber the count.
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
        if (m_kind == Which::Other)
            return 0;
        // Each rule whose count was given must see exactly that many values: a 90 of 3 followed by
        // two 10 groups reports the entity's line. Resetting the kind makes a second call return
        // 0.
        for (std::size_t i = 0; i < Rules().size(); ++i) {
            if (Rules()[i].kind == m_kind && m_counts[i] >= 0)
                m_broken |= m_values[i] != m_counts[i];
        }
        m_kind = Which::Other;
        return m_broken ? m_line : 0;
    }

  private:
    enum class Which { Other, LwPolyline, Spline, Table };
    struct Rule {
        Which kind;
        int countCode;
        int valueCode; // one group per counted item
        int alsoCode;  // at most one group per counted item, or -1
    };
    // clang-format off
    static const std::array<Rule, 6> &Rules() {
        // Each rule holds a count code, the code that must occur exactly that often, and one that
        // may occur at most that often; -1 matches no group code.
        static const std::array<Rule, 6> rules = {{
            {Which::LwPolyline, 90, 10, 42}, {Which::LwPolyline, 90, 20, 40}, {Which::LwPolyline, 90, 20, 41},
            {Which::Spline, 72, 40, -1},     {Which::Spline, 73, 10, 41},     {Which::Spline, 74, 11, -1},
        }};
        return rules;
    }
    // clang-format on
    Which m_kind = Which::Other;
    int m_line = 0;
    // Per rule: the count given (-1 for none), the value groups seen and the also groups seen.
    std::array<int, 6> m_counts{};
    std::array<int, 6> m_values{};
    std::array<int, 6> m_also{};
    bool m_broken = false;
};

// Names the drawing gives (layers, blocks, kinds), each kept once as a view
// into the drawing's bytes.
class Names {
  public:
    // A repeat of the last name skips the hash lookup. Ids run 0, 1, 2 in first-seen order, and
    // the stored views point into the drawing's bytes, which must outlive this.
    int Intern(std::string_view name) {
        if (!m_names.empty() && m_names[std::size_t(m_last)] == name)
            return m_last;
        const auto found = m_index.find(name);
        if (found != m_index.end())
            return m_last = found->second;
        m_names.push_back(name);
        m_index.emplace(name, int(m_names.size() - 1));
        return m_last = int(m_names.size() - 1);
    }
    // id must come from Intern, since there is no bounds check.
    std::string_view operator[](int id) const { return m_names[std::size_t(id)]; }
    int Size() const { return int(m_names.size()); }

  private:
    std::vector<std::string_view> m_names;
    std::unordered_map<std::string_view, int> m_index;
    int m_last = 0;
};

QString FileName(const QString &name) {
    // Only '/' separates, as in Qt paths; a name without a slash is returned whole.
    const qsizetype slash = name.lastIndexOf(u'/');
    return slash < 0 ? name : name.mid(slash + 1);
}

QString Quoted(std::string_view field) {
    // A field of hundreds of digits is shown by its start.
    constexpr std::size_t Shown = 24;
    // Latin-1 gives each byte one character whatever its encoding.
    QString text = QString::fromLatin1(field.data(), qsizetype(std::min(field.size(), Shown)));
    if (field.size() > Shown)
        text += QStringLiteral("…");
    return text;
}

} // namespace

namespace {

// One entity as it is kept between reading and expanding: a small header,
// and only the numbers its kind needs in Reader::m_numbers.
struct Record {
    Kind kind = Kind::Other;
    bool paper = false;
    signed char centre = -1; // its own line type: -1 by layer, 0 other, 1 centre line
    int layer = 0;           // interned raw layer name
    int name = -1;           // Other: interned kind; Insert: interned block name
    // For an INSERT this is the array's column count, which CopyTransform reads.
    int flags = 0;           // 70
    int rows = 1;            // 71 of an INSERT
    // Index in Reader::m_numbers where this record's numbers start, packed in the slot order
    // SlotsOf gives.
    std::uint32_t numbers = 0;
    std::uint32_t first = 0; // vertices; for a spline, fit points follow them
    std::uint32_t count = 0;
    // A spline's fit points, stored in m_vertices right after its count control points.
    std::uint32_t fitCount = 0;
};

// The numbers kept per kind, in this order.
// clang-format off
enum Slot { P0, P1, P2, Q0, Q1, Q2, N0, N1, N2, R40, R41, R42, R43, R44, R45, R50, R51, Elevation, SlotCount };
// clang-format on

struct Section {
    enum Kind { None, Header, Tables, Blocks, Entities, Other };
};

class Reader {
  public:
    // Keeps a view of the bytes, not a copy, so they must outlive the reader.
    Reader(std::string_view bytes, QString file) : m_bytes(bytes), m_file(std::move(file)) {}

    // Order matters. The groups pass comes first, then version and code page, which LayerIndex
    // needs to decode names. Units and table layers follow, and expansion comes last.
    std::variant<Drawing, ReadError> Read() {
        if (auto refusal = ReadGroups())
            return *std::move(refusal);
        if (!m_sawEntities)
            return Refuse(ReadError::Kind::NotDxf,
                          QStringLiteral("「%1」には図形（ENTITIES）がありません。DXF の図面を選んで下さい。")
                              .arg(m_file));
        m_drawing.version = QString::fromLatin1(m_version.data(), qsizetype(m_version.size()));
        m_drawing.codePage = QString::fromLatin1(m_codePage.data(), qsizetype(m_codePage.size()));
        m_drawing.unitsCode = m_units;
        m_drawing.millimetresPerUnit = MillimetresPerUnit(m_units);
        if (m_drawing.millimetresPerUnit == 0)
            return Refuse(ReadError::Kind::Units,
                          QStringLiteral("図面「%1」の単位（$INSUNITS = %2）は長さの単位ではありません。mm "
                                         "で描いた図面を選んで下さい。")
                              .arg(m_file)
                              .arg(m_units));
        // Every raw name starts unassigned (-1), and LayerIndex hands out drawing indices on first
        // use. So table layers take the first indices in table order, and layers named only by
        // entities follow in the order expansion meets them.
        m_layerIndex.assign(std::size_t(m_layerNames.Size()), -1);
        m_centreLayers.clear();
        for (const TableLayer &layer : m_tableLayers) {
            const int index = LayerIndex(layer.name);
            // A negative colour marks a layer off and bit 1 of its flags a frozen one; a name
            // listed twice keeps the later entry's settings.
            m_drawing.layers[std::size_t(index)].off = layer.colour < 0;
            m_drawing.layers[std::size_t(index)].frozen = layer.flags & 1;
            m_centreLayers[std::size_t(index)] = layer.centre;
        }
        if (auto refusal = Expand())
            return *std::move(refusal);
        // Ignored counts are kept by kind-name id, and ids never counted stay 0 and are left out.
        for (int id = 0; id < int(m_ignored.size()); ++id) {
            if (m_ignored[std::size_t(id)] > 0) {
                const std::string_view kind = m_kindNames[id];
                m_drawing.ignored[QString::fromLatin1(kind.data(), qsizetype(kind.size()))] +=
                    m_ignored[std::size_t(id)];
            }
        }
        return std::move(m_drawing);
    }

  private:
    struct TableLayer {
        int name = 0;
        int flags = 0;
        int colour = 0;
        bool centre = false;
    };

    ReadError Refuse(ReadError::Kind kind, const QString &message, int line = 0) const {
        return {kind, message, line};
    }

    // Cut gets the message asking to save the file again; every other kind gets the one calling
    // the line broken.
    ReadError Structure(ReadError::Kind kind, int line) const {
        switch (kind) {
        case ReadError::Kind::Cut:
            return Refuse(
                kind,
                QStringLiteral("図面「%1」は %2 行目で途切れています。ファイルをもう一度保存して下さい。")
                    .arg(m_file)
                    .arg(line),
                line);
        default:
            return Refuse(
                kind,
                QStringLiteral("図面「%1」は %2 行目が壊れています。CAD から DXF で保存し直して下さい。")
                    .arg(m_file)
                    .arg(line),
                line);
        }
    }

    // For bytes that never looked like DXF text.
    ReadError NotText(int line) const {
        return Refuse(ReadError::Kind::NotDxf,
                      QStringLiteral(
                          "「%1」は DXF の図面ではありません。CAD から DXF（テキスト形式）で保存して下さい。")
                          .arg(m_file),
                      line);
    }

    // The next line without its end, or nothing at the end of the bytes.
    bool NextLine(std::string_view &line) {
        // m_at equal to the size still yields one empty line, the one after a final newline; only
        // past that is there nothing. For "0\nEOF\n" the lines are "0", "EOF" and "", then false.
        if (m_at > m_bytes.size())
            return false;
        const char *start = m_bytes.data() + m_at;
        const void *newline = std::memchr(start, '\n', m_bytes.size() - m_at);
        const std::size_t end =
            newline ? std::size_t(static_cast<const char *>(newline) - m_bytes.data()) : m_bytes.size();
        line = std::string_view(start, end - m_at);
        // Skips past the newline; m_line becomes the 1-based number of the line just read.
        m_at = end + 1;
        ++m_line;
        return true;
    }

    static std::optional<int> GroupCode(std::string_view text) {
        // Nearly every code line is a few plain digits.
        if (!text.empty() && text.size() <= 4) {
            int code = 0;
            bool digits = true;
            for (char c : text) {
                digits &= c >= '0' && c <= '9';
                code = code * 10 + (c - '0');
            }
            if (digits)
                return code;
        }
        return WholeInteger(Trimmed(text));
    }

    std::optional<ReadError> ReadGroups() {
        // A UTF-8 byte order mark is skipped for the binary check and for reading; the DWG check
        // below looks at byte 0 itself.
        if (m_bytes.substr(0, 3) == "\xEF\xBB\xBF")
            m_at = 3;
        if (m_bytes.substr(m_at, 18) == "AutoCAD Binary DXF")
            return Refuse(
                ReadError::Kind::NotDxf,
                QStringLiteral("「%1」を読めません。バイナリ形式の DXF には対応していません。CAD から "
                               "DXF（テキスト形式）で保存して下さい。")
                    .arg(m_file),
                1);
        // A DWG file starts with AC10 and two digits.
        if (m_bytes.size() >= 6 && m_bytes.substr(0, 4) == "AC10" && std::isdigit(uchar(m_bytes[4])) &&
            std::isdigit(uchar(m_bytes[5])))
            return Refuse(ReadError::Kind::NotDxf,
                          QStringLiteral("「%1」は DWG 形式の図面です。DWG には対応していません。CAD から "
                                         "DXF（テキスト形式）で保存して下さい。")
                              .arg(m_file),
                          1);
        bool inSection = false, expectSectionName = false, sawSection = false;
        std::string_view codeText, value;
        while (NextLine(codeText)) {
            const int codeLine = m_line;
            // Whether this code line is the last one; an empty last line is what follows a final
            // newline.
            const bool last = m_at >= m_bytes.size();
            if (last && Trimmed(codeText).empty())
                break;
            const std::optional<int> code = GroupCode(codeText);
            // Codes outside -5..1071 are not group codes. Before any SECTION this means the bytes
            // are not DXF at all; after one, it means the drawing is broken.
            if (!code || *code < -5 || *code > 1071)
                return sawSection ? Structure(ReadError::Kind::NotDxf, codeLine) : NotText(codeLine);
            // A code with no value line means the file ends in the middle of a pair.
            if (!NextLine(value))
                return Structure(ReadError::Kind::Cut, codeLine);
            value = Trimmed(value);
            // After SECTION the next group must be a 2 naming the section; an unknown name reads
            // as Other and its contents are dropped.
            if (expectSectionName) {
                if (*code != 2)
                    return Structure(ReadError::Kind::NotDxf, codeLine);
                expectSectionName = false;
                m_section = value == "HEADER"     ? Section::Header
                            : value == "TABLES"   ? Section::Tables
                            : value == "BLOCKS"   ? Section::Blocks
                            : value == "ENTITIES" ? Section::Entities
                                                  : Section::Other;
                m_sawEntities |= m_section == Section::Entities;
                continue;
            }
            if (*code != 0) {
                // Non-zero groups go both to the count check and to the object being read; a
                // number that fails to parse is reported at its value line.
                if (m_counted.Counting())
                    m_counted.Group(*code, value);
                if (!Group(*code, value))
                    return Refuse(ReadError::Kind::NotDxf,
                                  QStringLiteral("図面「%1」の %2 行目の数値「%3」が読めません。")
                                      .arg(m_file)
                                      .arg(m_line)
                                      .arg(Quoted(value)),
                                  m_line);
                continue;
            }
            // A 0 group ends the previous object: its counts are checked and Finish keeps it
            // before anything new starts, so the object just before ENDSEC or EOF is kept too.
            if (const int broken = m_counted.End())
                return Structure(ReadError::Kind::NotDxf, broken);
            Finish();
            m_counted.Start(value, codeLine);
            if (value == "SECTION") {
                if (inSection)
                    return Structure(ReadError::Kind::NotDxf, codeLine);
                inSection = expectSectionName = sawSection = true;
            } else if (value == "ENDSEC") {
                if (!inSection)
                    return Structure(ReadError::Kind::NotDxf, codeLine);
                inSection = false;
                m_section = Section::None;
                // Blocks and polylines never stay open across sections.
                m_openBlock = m_openPolyline = -1;
            } else if (value == "EOF") {
                // EOF inside a section counts as a cut file; after EOF no further bytes are read.
                if (inSection)
                    return Structure(ReadError::Kind::Cut, codeLine);
                return std::nullopt;
            } else if (!inSection) {
                return sawSection ? Structure(ReadError::Kind::NotDxf, codeLine) : NotText(codeLine);
            } else {
                Start(value);
            }
        }
        // The bytes ran out without EOF: the file counts as cut if a section began, and as not DXF
        // otherwise; the line reported is at least 1.
        if (!sawSection)
            return NotText(std::max(1, m_line));
        return Structure(ReadError::Kind::Cut, std::max(1, m_line));
    }

    // A new object within a section: a header's end, a layer, a block, an entity.
    void Start(std::string_view kind) {
        // Each new object starts as Nothing, so the groups of table records other than layers, and
        // of unknown sections, are read and dropped.
        m_what = What::Nothing;
        switch (m_section) {
        case Section::Tables:
            if (kind == "LAYER") {
                m_what = What::Layer;
                // A layer without a 2 group is named "0"; its colour and flags start at 0.
                m_layer = {m_layerNames.Intern("0"), 0, 0, false};
            }
            break;
        case Section::Blocks:
            if (kind == "BLOCK") {
                m_what = What::Block;
                m_block = {};
                // Set again in Finish, once the block's own groups have been read.
                m_block.first = m_records.size();
                m_blockName = {};
                break;
            }
            if (kind == "ENDBLK") {
                // ENDBLK closes the open block at the current record count; with no block open it
                // changes nothing.
                if (m_openBlock >= 0)
                    m_blocks[std::size_t(m_openBlock)].end = m_records.size();
                m_openBlock = -1;
                break;
            }
            StartEntity(kind);
            break;
        case Section::Entities:
            StartEntity(kind);
            break;
        default:
            break;
        }
    }

    // Any entity other than VERTEX and SEQEND closes the open POLYLINE, and so does SEQEND itself.
    // So vertices attach only to the POLYLINE just before them.
    void StartEntity(std::string_view name) {
        const Kind kind = KindOf(name);
        if (kind != Kind::Vertex && kind != Kind::SeqEnd)
            m_openPolyline = -1;
        if (kind == Kind::SeqEnd)
            m_openPolyline = -1;
        // Attributes of a reference, and vertices of no polyline, are not shapes.
        if (kind == Kind::Attrib || kind == Kind::SeqEnd || (kind == Kind::Vertex && m_openPolyline < 0))
            return;
        // Skipped objects leave m_what as Nothing, so their groups are not read and Finish keeps
        // nothing of them.
        m_what = What::Entity;
        m_entity = {};
        m_entity.kind = kind;
        m_entity.layer = m_layerNames.Intern("0");
        if (kind == Kind::Other)
            m_entity.name = m_kindNames.Intern(name);
        // A reference that names no block names the empty one, which no drawing has.
        if (kind == Kind::Insert)
            m_entity.name = m_blockNames.Intern("");
        // Numbers start at 0 except where a missing group means something else. Extrusion Z starts
        // at 1 and insert scales at 1. An ellipse's ratio starts at 1 and its end parameter at 2π,
        // a full ellipse.
        std::fill(std::begin(m_n), std::end(m_n), 0.0);
        m_n[N2] = 1;
        if (kind == Kind::Insert)
            m_n[R41] = m_n[R42] = m_n[R43] = 1;
        if (kind == Kind::Ellipse) {
            m_n[R40] = 1;
            m_n[R42] = 2 * std::numbers::pi;
        }
        // The entity's vertices start here in m_vertices; fit points collect apart until the
        // entity ends.
        m_entity.first = std::uint32_t(m_vertices.size());
        m_fit.clear();
    }

    // Reads one group into what is being read; false for a number that is not one.
    bool Group(int code, std::string_view value) {
        // Groups before the first object of a section, as all of HEADER's are, reach HeaderGroup;
        // elsewhere they are dropped.
        switch (m_what) {
        case What::Nothing:
            if (m_section == Section::Header)
                return HeaderGroup(code, value);
            return true;
        case What::Layer:
            return LayerGroup(code, value);
        case What::Block:
            return BlockGroup(code, value);
        case What::Entity:
            return EntityGroup(code, value);
        }
        return true;
    }

    bool HeaderGroup(int code, std::string_view value) {
        // A 9 group names the variable whose values follow. A value group is kept only for the
        // variable and code expected.
        if (code == 9) {
            m_variable = value;
        } else if (code == 1 && m_variable == "$ACADVER") {
            m_version = value;
        } else if (code == 3 && m_variable == "$DWGCODEPAGE") {
            m_codePage = value;
        } else if (code == 70 && m_variable == "$INSUNITS") {
            // An $INSUNITS that is no integer refuses the drawing; without one the units stay 0,
            // read as millimetres.
            const auto units = WholeInteger(value);
            if (!units)
                return false;
            m_units = *units;
        }
        return true;
    }

    bool LayerGroup(int code, std::string_view value) {
        // Only name, line type, colour and flags are kept; a colour or flags value that is no
        // integer fails the drawing.
        switch (code) {
        case 2:
            m_layer.name = m_layerNames.Intern(value);
            return true;
        case 6:
            m_layer.centre = IsCentreLinetype(value);
            return true;
        case 62:
        case 70: {
            const auto number = WholeInteger(value);
            if (!number)
                return false;
            (code == 62 ? m_layer.colour : m_layer.flags) = *number;
            return true;
        }
        default:
            return true;
        }
    }

    bool BlockGroup(int code, std::string_view value) {
        switch (code) {
        case 2:
            m_blockName = value;
            return true;
        case 10:
        case 20:
        case 30: {
            const auto number = WholeDouble(value);
            if (!number)
                return false;
            // code / 10 - 1 maps 10, 20 and 30 to X, Y and Z.
            m_block.base[code / 10 - 1] = *number;
            return true;
        }
        default:
            return true;
        }
    }

    // Which numbers each kind keeps: bit k for slot k.
    static std::uint32_t SlotsOf(Kind kind) {
        // P, Q and N are three bits each. A Circle keeps bits 0-2, 6-8 and 9, seven numbers. Kinds
        // returning 0 keep none in m_numbers, and VERTEX values are taken from m_n directly.
        constexpr std::uint32_t P = 7u << P0, Q = 7u << Q0, N = 7u << N0;
        switch (kind) {
        case Kind::Line:
            return P | Q;
        case Kind::Circle:
            return P | N | 1u << R40;
        case Kind::Arc:
            return P | N | 1u << R40 | 1u << R50 | 1u << R51;
        case Kind::LwPolyline:
        case Kind::Polyline:
            return N | 1u << Elevation;
        case Kind::Insert:
            return P | N | 1u << R41 | 1u << R42 | 1u << R43 | 1u << R44 | 1u << R45 | 1u << R50;
        case Kind::Ellipse:
            return P | Q | N | 1u << R40 | 1u << R41 | 1u << R42;
        default:
            return 0;
        }
    }

    static int SlotOfCode(int code) {
        // -1 for codes with no slot; each kind then keeps only the slots it lists in SlotsOf.
        switch (code) {
        case 10:
            return P0;
        case 20:
            return P1;
        case 30:
            return P2;
        case 11:
            return Q0;
        case 21:
            return Q1;
        case 31:
            return Q2;
        case 210:
            return N0;
        case 220:
            return N1;
        case 230:
            return N2;
        case 40:
            return R40;
        case 41:
            return R41;
        case 42:
            return R42;
        case 43:
            return R43;
        case 44:
            return R44;
        case 45:
            return R45;
        case 50:
            return R50;
        case 51:
            return R51;
        case 38:
            return Elevation;
        default:
            return -1;
        }
    }

    bool EntityGroup(int code, std::string_view value) {
        const Kind kind = m_entity.kind;
        switch (code) {
        case 8:
            m_entity.layer = m_layerNames.Intern(value);
            return true;
        case 6:
            // An empty or BYLAYER line type follows the layer (-1); any other is 1 when it names a
            // centre line and 0 otherwise.
            m_entity.centre = value.empty() || EqualNoCase(value, "BYLAYER") ? -1 : IsCentreLinetype(value);
            return true;
        case 67:
        case 70:
        case 71: {
            // Codes 70 and 71 are neither read nor checked for unknown kinds, while 67 always is;
            // only the value 1 means paper space.
            if (kind == Kind::Other && code != 67)
                return true;
            const auto number = WholeInteger(value);
            if (!number)
                return false;
            if (code == 67)
                m_entity.paper = *number == 1;
            else
                (code == 70 ? m_entity.flags : m_entity.rows) = *number;
            return true;
        }
        case 2:
            if (kind == Kind::Insert)
                m_entity.name = m_blockNames.Intern(value);
            return true;
        case 72:
        case 73:
        case 74:
        case 90:
            // The counts of the vertices, knots and points that follow.
            if (kind == Kind::LwPolyline || kind == Kind::Spline)
                return WholeInteger(value).has_value();
            return true;
        default:
            break;
        }
        // Unknown kinds keep nothing but their layer, line type and space.
        if (kind == Kind::Other)
            return true;
        // A 10 opens a vertex, and 20 and 42 fill the newest one only when this entity already has
        // one, so a 20 before any 10 is dropped.
        if (kind == Kind::LwPolyline && (code == 10 || code == 20 || code == 42)) {
            const auto number = WholeDouble(value);
            if (!number)
                return false;
            if (code == 10)
                m_vertices.push_back({*number, 0, 0, 0});
            else if (m_vertices.size() > m_entity.first)
                (code == 20 ? m_vertices.back().y : m_vertices.back().bulge) = *number;
            return true;
        }
        if (kind == Kind::Spline &&
            (code == 10 || code == 20 || code == 30 || code == 11 || code == 21 || code == 31)) {
            const auto number = WholeDouble(value);
            if (!number)
                return false;
            // code % 10 picks the list and code / 10 the coordinate: 21 sets the Y of the newest
            // fit point, and 30 the Z of the newest control point.
            std::vector<Vertex> &points = code % 10 == 0 ? m_vertices : m_fit;
            const std::size_t first = code % 10 == 0 ? m_entity.first : 0;
            if (code / 10 == 1)
                points.push_back({*number, 0, 0, 0});
            else if (points.size() > first)
                (code / 10 == 2 ? points.back().y : points.back().z) = *number;
            return true;
        }
        if (kind == Kind::Polyline && code == 30) {
            // A polyline's own point gives only its elevation.
            const auto number = WholeDouble(value);
            if (!number)
                return false;
            m_n[Elevation] = *number;
            return true;
        }
        // A VERTEX keeps only its point and bulge, in P0 to P2 and R42; its flags came in through
        // the 70 case above.
        if (kind == Kind::Vertex) {
            if (code != 10 && code != 20 && code != 30 && code != 42)
                return true;
        } else {
            const int slot = SlotOfCode(code);
            // Other groups of a known kind are skipped unread unless the kind keeps that slot, so
            // a 40 on a LINE is never checked.
            if (slot < 0 || !(SlotsOf(kind) >> slot & 1))
                return true;
        }
        const auto number = WholeDouble(value);
        if (!number)
            return false;
        // Written to m_n; FinishEntity packs the kept slots when the entity ends.
        m_n[SlotOfCode(code)] = *number;
        return true;
    }

    // Keeps what was read when the next object starts.
    void Finish() {
        // Called at every 0 group, before the next object starts.
        switch (m_what) {
        case What::Layer:
            m_tableLayers.push_back(m_layer);
            break;
        case What::Block: {
            // The block becomes open: entities that follow are its records until ENDBLK or ENDSEC.
            m_openBlock = int(m_blocks.size());
            m_block.first = m_records.size();
            m_block.end = m_records.size();
            m_blocks.push_back(m_block);
            // Keys are upper-cased ASCII, so BlockOf finds a block named "door" under "DOOR".
            std::string key(m_blockName);
            for (char &c : key)
                c = c >= 'a' && c <= 'z' ? char(c - 32) : c;
            m_blockIndex.emplace(std::move(key), m_openBlock); // the first of a name counts
            break;
        }
        case What::Entity:
            FinishEntity();
            break;
        case What::Nothing:
            break;
        }
        m_what = What::Nothing;
    }

    void FinishEntity() {
        if (m_entity.kind == Kind::Vertex) {
            // Spline frame points are not on the outline.
            if (m_openPolyline >= 0 && !(m_entity.flags & 16)) {
                // Appended right after the previous vertex of the run. Any other entity closes the
                // polyline first, so its vertices stay contiguous from the record's first.
                m_vertices.push_back({m_n[P0], m_n[P1], m_n[P2], m_n[R42]});
                ++m_records[std::size_t(m_openPolyline)].count;
            }
            return;
        }
        Record record;
        record.kind = m_entity.kind;
        record.paper = m_entity.paper;
        record.centre = m_entity.centre;
        record.layer = m_entity.layer;
        record.name = m_entity.name;
        record.flags = m_entity.flags;
        record.rows = m_entity.rows;
        record.first = m_entity.first;
        // The vertices added while this entity was read: LWPOLYLINE 10 groups or SPLINE control
        // points. A POLYLINE has 0 here, and its VERTEX entities add to it later.
        record.count = std::uint32_t(m_vertices.size() - m_entity.first);
        if (m_entity.kind == Kind::Spline) {
            record.fitCount = std::uint32_t(m_fit.size());
            // Fit points go right after the control points, so the spline's first covers both.
            m_vertices.insert(m_vertices.end(), m_fit.begin(), m_fit.end());
        }
        const std::uint32_t present = SlotsOf(record.kind);
        record.numbers = std::uint32_t(m_numbers.size());
        // Only the kind's slots are stored, in slot order, as Numbers expects.
        for (int slot = 0; slot < SlotCount; ++slot) {
            if (present >> slot & 1)
                m_numbers.push_back(m_n[slot]);
        }
        if (record.kind == Kind::Polyline)
            m_openPolyline = int(m_records.size());
        m_records.push_back(record);
        // Records belong to the open block, or extend model space while in ENTITIES; model space
        // is the span from its first record to its last.
        if (m_openBlock >= 0)
            m_blocks[std::size_t(m_openBlock)].end = m_records.size();
        else if (m_section == Section::Entities)
            m_modelEnd = m_records.size();
        if (m_section == Section::Entities && !m_modelStarted) {
            m_modelStarted = true;
            m_modelFirst = m_records.size() - 1;
        }
    }

    // The numbers of a record by slot, as SlotsOf laid them out.
    struct Numbers {
        const double *data;
        std::uint32_t present;
        // An absent slot reads as 0, or as 1 for N2, so a missing extrusion is (0, 0, 1). A
        // present slot is found by counting present slots below it: for an ARC, R50 is bit 15 with
        // seven kept bits below it, so data[7].
        double operator[](int slot) const {
            if (!(present >> slot & 1))
                return slot == N2 ? 1 : 0;
            return data[std::popcount(present & ((1u << slot) - 1))];
        }
    };
    Numbers NumbersOf(const Record &record) const {
        return {m_numbers.data() + record.numbers, SlotsOf(record.kind)};
    }

    // Gives a raw name the drawing's next layer on first use and decodes the name with the
    // drawing's code page. So m_layerIndex must be sized and codePage and version set before the
    // first call. m_centreLayers grows alongside, keeping both the same length.
    int LayerIndex(int raw) {
        int &index = m_layerIndex[std::size_t(raw)];
        if (index < 0) {
            index = int(m_drawing.layers.size());
            const std::string_view name = m_layerNames[raw];
            m_drawing.layers.push_back({DecodeText(QByteArrayView(name.data(), qsizetype(name.size())),
                                                   m_drawing.codePage, m_drawing.version),
                                        false, false});
            m_centreLayers.push_back(false);
        }
        return index;
    }

    // Inside a block, entities on layer 0 take the layer of the reference.
    int EffectiveLayer(const Record &record, int inherited) {
        // Compared with the raw name "0". At model level inherited is -1, so an entity on layer 0
        // stays on it.
        if (inherited >= 0 && m_layerNames[record.layer] == "0")
            return inherited;
        return LayerIndex(record.layer);
    }

    void Ignore(int kind) {
        // Grows the tally to cover kind names interned since, such as labels added through the
        // overload below.
        if (m_ignored.size() < std::size_t(m_kindNames.Size()))
            m_ignored.resize(std::size_t(m_kindNames.Size()), 0);
        ++m_ignored[std::size_t(kind)];
    }
    // Labels such as OUT_OF_RANGE share the kind names, so they are reported just like kinds.
    void Ignore(std::string_view kind) { Ignore(m_kindNames.Intern(kind)); }

    // Shapes are numbered 0, 1, 2 in the order they are placed.
    Source NextSource(int layer) { return {layer, m_order++, 0}; }

    // One level of expansion: the entities of model space or of a block,
    // once per copy of an array.
    struct Frame {
        // next walks [first, end) of m_records, and t is the map for the copy in hand.
        std::size_t next = 0;
        std::size_t first = 0;
        std::size_t end = 0;
        Affine t;
        int layer = -1; // inherited by entities on layer 0
        int depth = 0;
        // The reference being expanded and the copy of its array in hand.
        const Record *insert = nullptr;
        const Block *block = nullptr;
        Affine outer;
        int copy = 0;
        int copies = 1;
    };

    Affine CopyTransform(const Frame &frame) const {
        const Numbers n = NumbersOf(*frame.insert);
        // Group 70 of the reference gives the columns (at least 1), and copies run row by row:
        // with 3 columns, copy 4 is row 1, column 1, moved by R44 and R45 once each.
        const int columns = std::max(1, frame.insert->flags);
        const int row = frame.copy / columns, column = frame.copy % columns;
        const double extrusion[3] = {n[N0], n[N1], n[N2]};
        // Array steps run along the reference's rotated axes and are not scaled.
        return frame.outer.After(ObjectSystem(extrusion))
            .After(Translation(n[P0], n[P1], n[P2]))
            .After(Rotation(n[R50]))
            .After(Translation(column * n[R44], row * n[R45]))
            .After(Scaling(n[R41], n[R42], n[R43]))
            .After(Translation(-frame.block->base[0], -frame.block->base[1], -frame.block->base[2]));
    }

    const Block *BlockOf(int name) {
        // Sized on the first lookup, which comes after reading, when every block name is interned.
        // -2 marks a name not yet looked up, and -1 a name with no block.
        if (m_blockOf.empty())
            m_blockOf.assign(std::size_t(m_blockNames.Size()), -2);
        int &index = m_blockOf[std::size_t(name)];
        if (index == -2) {
            std::string key(m_blockNames[name]);
            // Upper-cased as the keys of m_blockIndex were.
            for (char &c : key)
                c = c >= 'a' && c <= 'z' ? char(c - 32) : c;
            const auto found = m_blockIndex.find(key);
            index = found == m_blockIndex.end() ? -1 : found->second;
        }
        return index < 0 ? nullptr : &m_blocks[std::size_t(index)];
    }

    ReadError TooComplex() const {
        return Refuse(
            ReadError::Kind::TooComplex,
            QStringLiteral("図面「%1」はブロックの入れ子が深すぎるか多すぎます（展開して %2 図形まで）。")
                .arg(m_file)
                .arg(MaxExpandedEntities));
    }

    // Places model space with every block reference expanded, depth first,
    // on a stack of its own.
    std::optional<ReadError> Expand() {
        std::vector<Frame> stack;
        Frame top;
        // Without ENTITIES records the top frame is empty and nothing is placed.
        top.first = top.next = m_modelStarted ? m_modelFirst : 0;
        top.end = m_modelStarted ? m_modelEnd : 0;
        const double mm = m_drawing.millimetresPerUnit;
        // Model coordinates are scaled to millimetres once here, and every block below inherits
        // that scale through outer.
        top.t = Scaling(mm, mm, mm);
        stack.push_back(top);
        while (!stack.empty()) {
            Frame &frame = stack.back();
            if (frame.next >= frame.end) {
                // An array frame restarts its block for each further copy, with that copy's map.
                if (frame.insert && ++frame.copy < frame.copies) {
                    frame.t = CopyTransform(frame);
                    frame.next = frame.first;
                    continue;
                }
                stack.pop_back();
                continue;
            }
            const Record &record = m_records[frame.next++];
            // Only top-level entities are filtered by paper space.
            if (frame.depth == 0 && record.paper)
                continue;
            // m_placed grows by one per record, then by its vertices, then by an estimate per
            // reference; any step past MaxExpandedEntities stops the whole read.
            if (++m_placed > MaxExpandedEntities)
                return TooComplex();
            // A polyline's vertices count as shapes of their own: copies of a
            // long one are bounded as many shapes are.
            m_placed += qint64(record.count) + record.fitCount;
            if (m_placed > MaxExpandedEntities)
                return TooComplex();
            const int layer = EffectiveLayer(record, frame.layer);
            if (record.kind != Kind::Insert) {
                Place(record, frame.t, layer);
                continue;
            }
            const Block *block = BlockOf(record.name);
            if (!block) {
                const std::string_view name = m_blockNames[record.name];
                return Refuse(ReadError::Kind::NotDxf,
                              QStringLiteral("図面「%1」を読めません。ブロック「%2」が図面にありません。")
                                  .arg(m_file, DecodeText(QByteArrayView(name.data(), qsizetype(name.size())),
                                                          m_drawing.codePage, m_drawing.version)));
            }
            // The depth bound also stops a block that refers to itself, directly or through
            // others, so it ends as too complex rather than looping.
            if (frame.depth + 1 > MaxBlockDepth)
                return TooComplex();
            // Columns and rows below 1, negatives included, count as 1; the product is taken in 64
            // bits and bounded before use.
            const qint64 copies = qint64(std::max(1, record.flags)) * std::max(1, record.rows);
            // Every copy counts, so that a huge array of an empty block is bounded too.
            if (copies > MaxExpandedEntities)
                return TooComplex();
            // A block of 4 records in a 10 by 10 array adds 400 at once.
            m_placed += copies * std::max<qint64>(1, qint64(block->end - block->first));
            if (m_placed > MaxExpandedEntities)
                return TooComplex();
            Frame inner;
            inner.first = inner.next = block->first;
            inner.end = block->end;
            inner.layer = layer;
            inner.depth = frame.depth + 1;
            // The pointer stays valid because m_records does not change while expanding.
            inner.insert = &record;
            inner.block = block;
            inner.outer = frame.t;
            inner.copies = int(copies);
            // The map for copy 0; later copies get theirs when the frame runs out.
            inner.t = CopyTransform(inner);
            stack.push_back(inner); // frame is not used after this
        }
        return std::nullopt;
    }

    template <typename Shape> void Keep(std::vector<Shape> &shapes, Shape shape, bool sane) {
        // A shape with a coordinate out of range is dropped and counted under OUT_OF_RANGE.
        if (sane)
            shapes.push_back(std::move(shape));
        else
            Ignore("OUT_OF_RANGE");
    }

    void Place(const Record &record, const Affine &t, int layer) {
        // -1 defers to the layer's line type from the LAYER table. Centre lines are counted and
        // not placed, whatever their kind.
        const bool centre = record.centre < 0 ? m_centreLayers[std::size_t(layer)] : record.centre == 1;
        if (centre) {
            Ignore("CENTERLINE");
            return;
        }
        const Numbers n = NumbersOf(record);
        const double extrusion[3] = {n[N0], n[N1], n[N2]};
        switch (record.kind) {
        case Kind::Circle:
        case Kind::Arc: {
            const Affine w = t.After(ObjectSystem(extrusion));
            const double r = n[R40];
            const Point centrePoint = w.Map(n[P0], n[P1], n[P2]);
            // A stretched or sheared map turns a circle into an ellipse whose axes are the images
            // of the radius along X and Y.
            if (!w.Conformal()) {
                const Point x = w.Direction(r, 0), y = w.Direction(0, r);
                const bool full = record.kind == Kind::Circle;
                double t0 = full ? 0 : n[R50] * std::numbers::pi / 180;
                double t1 = full ? 2 * std::numbers::pi : n[R51] * std::numbers::pi / 180;
                // Arc angles are in degrees; t1 is raised past t0 so the span runs anticlockwise.
                while (t1 < t0)
                    t1 += 2 * std::numbers::pi;
                Ellipse e = NormalEllipse(centrePoint, x.x, y.x, x.y, y.y, t0, t1, full);
                e.source = NextSource(layer);
                const bool sane =
                    Sane({e.centre.x, e.centre.y, e.major.x, e.major.y, e.ratio, e.start, e.end});
                Keep(m_drawing.ellipses, std::move(e), sane);
                return;
            }
            // With a conformal map the radius scales by the single common factor.
            const double radius = r * w.Scale();
            if (record.kind == Kind::Circle) {
                Circle c{centrePoint, radius, NextSource(layer)};
                Keep(m_drawing.circles, c, Sane({c.centre.x, c.centre.y, c.radius}));
                return;
            }
            const double s = n[R50] * std::numbers::pi / 180, e = n[R51] * std::numbers::pi / 180;
            // The ends are mapped and their angles measured again, so any turn or mirror in w is
            // taken up. Mirroring X, an arc from 0 to 90 degrees gets ends at 180 and 90, and the
            // swap below makes it 90 to 180.
            const Point from = w.Map(n[P0] + r * std::cos(s), n[P1] + r * std::sin(s), n[P2]);
            const Point to = w.Map(n[P0] + r * std::cos(e), n[P1] + r * std::sin(e), n[P2]);
            double start =
                std::atan2(from.y - centrePoint.y, from.x - centrePoint.x) * 180 / std::numbers::pi;
            double end = std::atan2(to.y - centrePoint.y, to.x - centrePoint.x) * 180 / std::numbers::pi;
            // A mirror turns an anticlockwise arc clockwise: swap its ends.
            if (w.Determinant() < 0)
                std::swap(start, end);
            Arc a{centrePoint, radius, start, end, NextSource(layer)};
            Keep(m_drawing.arcs, a, Sane({a.centre.x, a.centre.y, a.radius, a.start, a.end}));
            return;
        }
        case Kind::Line: {
            // LINE points go through t only, since a line keeps no extrusion.
            Line l{t.Map(n[P0], n[P1], n[P2]), t.Map(n[Q0], n[Q1], n[Q2]), NextSource(layer)};
            Keep(m_drawing.lines, l, Sane({l.a.x, l.a.y, l.b.x, l.b.y}));
            return;
        }
        case Kind::LwPolyline:
        case Kind::Polyline: {
            // Meshes and polyface meshes are surfaces, not outlines.
            if (record.kind == Kind::Polyline && (record.flags & (16 | 64))) {
                Ignore("POLYLINE(MESH)");
                return;
            }
            // Flag 8 marks a 3D polyline, whose vertices are full coordinates; others lie in their
            // extrusion's plane at the elevation.
            const bool threeD = record.kind == Kind::Polyline && (record.flags & 8);
            const Affine w = threeD ? t : t.After(ObjectSystem(extrusion));
            const bool mirrored = w.Determinant() < 0;
            Polyline out;
            // Bit 1 of 70 closes it.
            out.closed = record.flags & 1;
            out.points.reserve(record.count);
            out.bulges.reserve(record.count);
            // One point out of range drops the whole polyline.
            bool sane = true;
            for (std::uint32_t i = 0; i < record.count; ++i) {
                const Vertex &v = m_vertices[record.first + i];
                const Point p = w.Map(v.x, v.y, threeD ? v.z : n[Elevation]);
                // A mirror reverses each arc segment, so bulges change sign; 3D polylines keep
                // none.
                const double bulge = threeD ? 0 : mirrored ? -v.bulge : v.bulge;
                sane &= Sane({p.x, p.y, bulge});
                out.points.push_back(p);
                out.bulges.push_back(bulge);
            }
            out.source = NextSource(layer);
            Keep(m_drawing.polylines, std::move(out), sane);
            return;
        }
        case Kind::Ellipse: {
            // The minor axis is the extrusion crossed with the major one, scaled.
            double z[3] = {extrusion[0], extrusion[1], extrusion[2]};
            // A zero extrusion falls back to (0, 0, 1).
            const double zl = std::sqrt(z[0] * z[0] + z[1] * z[1] + z[2] * z[2]);
            if (!(zl > 0)) {
                z[0] = z[1] = 0;
                z[2] = 1;
            } else {
                for (double &v : z)
                    v /= zl;
            }
            const double ratio = n[R40];
            // With major (10, 0, 0), extrusion (0, 0, 1) and ratio 0.5 the minor axis is (0, 5,
            // 0).
            const double minor[3] = {ratio * (z[1] * n[Q2] - z[2] * n[Q1]),
                                     ratio * (z[2] * n[Q0] - z[0] * n[Q2]),
                                     ratio * (z[0] * n[Q1] - z[1] * n[Q0])};
            // Ellipse points go through t only, not through the extrusion's system.
            const Point centrePoint = t.Map(n[P0], n[P1], n[P2]);
            const Point x = t.Direction(n[Q0], n[Q1], n[Q2]);
            const Point y = t.Direction(minor[0], minor[1], minor[2]);
            const double t0 = n[R41];
            double t1 = n[R42];
            const double span = std::remainder(t1 - t0, 2 * std::numbers::pi);
            // Full when the span is a whole number of turns, as the default 0 to 2π is.
            const bool full = std::abs(span) < 1e-12;
            while (t1 < t0)
                t1 += 2 * std::numbers::pi;
            Ellipse e = NormalEllipse(centrePoint, x.x, y.x, x.y, y.y, t0, t1, full);
            // A full ellipse that stays round after mapping is kept as a circle with the major
            // axis's length as radius.
            if (full && std::abs(e.ratio - 1) <= 1e-12) {
                Circle c{e.centre, std::hypot(e.major.x, e.major.y), NextSource(layer)};
                Keep(m_drawing.circles, c, Sane({c.centre.x, c.centre.y, c.radius}));
                return;
            }
            e.source = NextSource(layer);
            const bool sane = Sane({e.centre.x, e.centre.y, e.major.x, e.major.y, e.ratio, e.start, e.end});
            Keep(m_drawing.ellipses, std::move(e), sane);
            return;
        }
        case Kind::Spline: {
            Spline out;
            // Bit 1 of 70 closes it. Knots and weights are not kept; only the points are passed
            // on.
            out.closed = record.flags & 1;
            // The control points, or the fit points when there are none.
            const std::uint32_t first = record.count > 0 ? record.first : record.first + record.count;
            // With no control points, first is the same index, where the fit points begin.
            const std::uint32_t count = record.count > 0 ? record.count : record.fitCount;
            bool sane = true;
            out.points.reserve(count);
            for (std::uint32_t i = 0; i < count; ++i) {
                const Vertex &v = m_vertices[first + i];
                // Spline points keep their own Z through t; no extrusion system applies.
                const Point p = t.Map(v.x, v.y, v.z);
                sane &= Sane({p.x, p.y});
                out.points.push_back(p);
            }
            out.source = NextSource(layer);
            Keep(m_drawing.splines, std::move(out), sane);
            return;
        }
        default:
            // Only unknown kinds reach here, and each is counted under its own name.
            Ignore(record.name);
            return;
        }
    }

    enum class What { Nothing, Layer, Block, Entity };

    std::string_view m_bytes;
    QString m_file;
    // Byte offset of the next line to read.
    std::size_t m_at = 0;
    int m_line = 0;
    Section::Kind m_section = Section::None;
    bool m_sawEntities = false;
    CountedEntity m_counted;
    // The object that non-zero groups go to.
    What m_what = What::Nothing;

    // Views into the bytes; m_variable is the header variable whose values follow.
    std::string_view m_variable, m_version, m_codePage;
    int m_units = 0;

    Names m_layerNames, m_kindNames, m_blockNames;
    TableLayer m_layer;
    std::vector<TableLayer> m_tableLayers;

    Block m_block;
    std::string_view m_blockName;
    std::vector<Block> m_blocks;
    std::unordered_map<std::string, int> m_blockIndex;
    // Index of the block taking entities, or -1 outside one.
    int m_openBlock = -1;

    Record m_entity;
    // The numbers of the entity being read, by slot.
    double m_n[SlotCount] = {};
    std::vector<Vertex> m_fit;
    // Record index of the POLYLINE taking VERTEX entities, or -1.
    int m_openPolyline = -1;
    std::vector<Record> m_records;
    std::vector<double> m_numbers;
    std::vector<Vertex> m_vertices;
    bool m_modelStarted = false;
    // Model space spans the records from m_modelFirst up to m_modelEnd.
    std::size_t m_modelFirst = 0, m_modelEnd = 0;

    Drawing m_drawing;
    std::vector<int> m_layerIndex; // raw layer name to the drawing's layer
    // Per drawing layer: whether its line type is a centre line.
    std::vector<bool> m_centreLayers;
    // Per block-name id: the block's index, -1 for none, or -2 when not yet looked up.
    std::vector<int> m_blockOf;
    // Per kind-name id: how many shapes were left out.
    std::vector<int> m_ignored;
    int m_order = 0;
    // Records, vertices and copies counted so far against MaxExpandedEntities.
    qint64 m_placed = 0;
};

} // namespace

double MillimetresPerUnit(int insunits) {
    // Returns 0 for any code not in the table, which Read refuses.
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
        // Code page 932 goes through Cp932's own table; bytes it refuses fall back to Latin-1 for
        // the whole text.
        text = Cp932::Decode(bytes).value_or(QString::fromLatin1(bytes));
    } else {
        // Other ANSI_ pages ask Qt for the matching windows- decoder, so ANSI_1251 asks for
        // windows-1251. A page Qt cannot decode, or one not starting with ANSI_, reads as Latin-1.
        QStringDecoder decoder(("windows-" + codePage.mid(5)).toLatin1().constData());
        text = decoder.isValid() && codePage.startsWith(QLatin1String("ANSI_"), Qt::CaseInsensitive)
                   ? decoder.decode(bytes)
                   : QString::fromLatin1(bytes);
    }
    // Characters outside the code page are written as \U+XXXX.
    for (qsizetype at = text.indexOf(QLatin1String("\\U+")); at >= 0;
         at = text.indexOf(QLatin1String("\\U+"), at)) {
        // The four characters after \U+ must read as hex and lie within the text, so \U+00E9
        // becomes one character replacing all seven. Otherwise scanning moves past the marker.
        bool ok = false;
        const uint code = text.mid(at + 3, 4).toUInt(&ok, 16);
        if (ok && text.size() >= at + 7) {
            const QString character = QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
            text.replace(at, 7, character);
            // Scanning resumes after the replacement, so an inserted backslash is never read as a
            // new escape.
            at += character.size();
        } else {
            at += 3;
        }
    }
    return text;
}

std::variant<Drawing, ReadError> ParseDrawing(QByteArrayView bytes, const QString &name) {
    const QString file = FileName(name);
    // MaxDrawingBytes >> 20 shows the limit in whole MB.
    if (bytes.size() > MaxDrawingBytes)
        return ReadError{
            ReadError::Kind::TooLarge,
            QStringLiteral("図面「%1」は大きすぎます（%2 MB まで）。").arg(file).arg(MaxDrawingBytes >> 20),
            0};
    // Whitespace alone counts as empty.
    if (bytes.trimmed().isEmpty())
        return ReadError{ReadError::Kind::NotDxf,
                         QStringLiteral("「%1」は空です。DXF の図面を選んで下さい。").arg(file), 0};
    try {
        // The reader holds views of bytes, which live only for this call.
        return Reader(std::string_view(bytes.data(), std::size_t(bytes.size())), file).Read();
    } catch (const std::bad_alloc &) {
        // Bounded by the drawing's size, but a window's event handler must
        // never see an exception even where memory runs out.
        return ReadError{ReadError::Kind::TooComplex,
                         QStringLiteral("図面「%1」を読むにはメモリが足りません。").arg(file), 0};
    }
}

std::variant<Drawing, ReadError> ReadDrawing(const QString &path) {
    // ParseDrawing checks the size again, so bytes over MaxDrawingBytes are refused either way.
    const SafeFileIo::ReadResult read = SafeFileIo::ReadFile(path, MaxDrawingBytes + 1);
    if (read.failure) {
        const QString file = FileName(path);
        switch (read.failure->fault) {
        case SafeFileIo::Fault::TimedOut:
            return ReadError{
                ReadError::Kind::Unreadable,
                QStringLiteral("図面「%1」の読み込みが終わりません。USB メモリなどを確かめて下さい。")
                    .arg(file)};
        case SafeFileIo::Fault::NotRegular:
            return ReadError{ReadError::Kind::Unreadable,
                             QStringLiteral("「%1」はファイルではありません。").arg(file)};
        default:
            return ReadError{ReadError::Kind::Unreadable,
                             QStringLiteral("図面「%1」を開けません（%2）。")
                                 .arg(file, read.failure->reason.isEmpty() ? QStringLiteral("理由不明")
                                                                           : read.failure->reason)};
        }
    }
    // An incomplete read is reported with the same too-large message ParseDrawing gives.
    if (!read.complete)
        return ReadError{ReadError::Kind::TooLarge, QStringLiteral("図面「%1」は大きすぎます（%2 MB まで）。")
                                                        .arg(FileName(path))
                                                        .arg(MaxDrawingBytes >> 20)};
    return ParseDrawing(read.bytes, path);
}

} // namespace Dxf
