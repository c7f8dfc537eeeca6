/*
 * Supplies vector icons as filled outlines, looked up by name and fitted to a box the caller
 * gives. Small helpers turn coordinates in the unit square into paths scaled by S, the glyph
 * functions combine these with union and subtraction, and Table ties the names to them. Names of
 * the form "U+hex" bypass the table and take their outline from a font. Path brings either source
 * into the target box. As y grows downwards, smaller y values are nearer the top.
 */
#include "Glyphs.h"

#include <QFont>
#include <QMap>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QTransform>
#include <QtMath>

#include <functional>

namespace {

using Builder = std::function<QPainterPath()>;

// Glyphs are described in the unit square but built at this scale: the path
// operations flatten curves to a fixed absolute precision.
constexpr qreal S = 100.0;

// This must be applied exactly once to a path. The shape helpers below return scaled results, so
// these may be united directly or passed to Stroke, but not to StrokeUnit.
QPainterPath Scaled(const QPainterPath& unit)
{
    return QTransform::fromScale(S, S).map(unit);
}

// Outline of a built (scaled) path, width in units.
QPainterPath Stroke(const QPainterPath& path, qreal width, Qt::PenCapStyle cap = Qt::RoundCap)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width * S);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path);
}

// Outline of a path given in units.
QPainterPath StrokeUnit(const QPainterPath& unit, qreal width, Qt::PenCapStyle cap = Qt::RoundCap)
{
    return Stroke(Scaled(unit), width, cap);
}

// Round caps add half the width beyond both ends: a line from 0.16 to 0.84 with width 0.14 covers
// 0.09 to 0.91.
QPainterPath Line(QPointF a, QPointF b, qreal width)
{
    QPainterPath p(a);
    p.lineTo(b);
    return StrokeUnit(p, width);
}

// The points stay an open line; unlike Polygon, no segment joins the last to the first.
QPainterPath Polyline(std::initializer_list<QPointF> points, qreal width)
{
    QPainterPath p;
    p.addPolygon(QPolygonF(QList<QPointF>(points)));
    return StrokeUnit(p, width);
}

QPainterPath Polygon(std::initializer_list<QPointF> points)
{
    QPainterPath p;
    p.addPolygon(QPolygonF(QList<QPointF>(points)));
    p.closeSubpath();
    return Scaled(p);
}

QPainterPath Ellipse(const QRectF& rect)
{
    QPainterPath p;
    p.addEllipse(rect);
    return Scaled(p);
}

QPainterPath Circle(QPointF centre, qreal r)
{
    return Ellipse(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r));
}

// The band is centred on the radius, so r 0.36 with width 0.1 covers 0.31 to 0.41 from the centre.
QPainterPath Ring(QPointF centre, qreal r, qreal width)
{
    return Stroke(Circle(centre, r), width);
}

QPainterPath RoundRect(qreal x, qreal y, qreal w, qreal h, qreal r)
{
    QPainterPath p;
    p.addRoundedRect(QRectF(x, y, w, h), r, r);
    return Scaled(p);
}

// An arc of the circle inside rect from startDeg, sweeping sweepDeg
// (counter-clockwise, 0 at three o'clock), as a stroke.
QPainterPath Arc(const QRectF& rect, qreal startDeg, qreal sweepDeg, qreal width, Qt::PenCapStyle cap = Qt::RoundCap)
{
    QPainterPath p;
    // Without this move, arcTo would first draw a line from the origin to the start of the arc.
    p.arcMoveTo(rect, startDeg);
    p.arcTo(rect, startDeg, sweepDeg);
    return StrokeUnit(p, width, cap);
}

// A closed half disc (the upper half of the ellipse in rect).
QPainterPath UpperHalf(const QRectF& rect)
{
    QPainterPath p;
    p.arcMoveTo(rect, 0);
    p.arcTo(rect, 0, 180);
    // Closing adds the straight lower edge along the diameter.
    p.closeSubpath();
    return Scaled(p);
}

// The direction may have any length except zero, as it is divided by its own length. A tip at
// (0.90, 0.40) pointing along (1, 0), with length 0.28 and half width 0.2, puts the base corners
// at (0.62, 0.60) and (0.62, 0.20).
QPainterPath ArrowHead(QPointF tip, QPointF direction, qreal length, qreal halfWidth)
{
    const qreal n = std::hypot(direction.x(), direction.y());
    const QPointF d = direction / n;
    const QPointF normal(-d.y(), d.x());
    const QPointF base = tip - d * length;
    return Polygon({tip, base + normal * halfWidth, base - normal * halfWidth});
}

// Turns a path that is already scaled, hence the pivot at 0.5 * S. The transform steps act on a
// point in reverse order: centre to origin, turn, then back. Positive angles turn clockwise on
// screen.
QPainterPath Rotated(const QPainterPath& path, qreal degrees)
{
    QTransform t;
    t.translate(0.5 * S, 0.5 * S);
    t.rotate(degrees);
    t.translate(-0.5 * S, -0.5 * S);
    return t.map(path);
}

QPainterPath Handset()
{
    // A quarter circle bulging to the lower left, thickened at both ends into
    // the ear and mouth pieces.
    const QPointF centre(0.86, 0.14);
    // Gives the bounding square that Arc expects for a circle of radius r around the shared
    // centre.
    auto ring = [&](qreal r) { return QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r); };
    QPainterPath p = Arc(ring(0.64), 180, 90, 0.15);
    p = p.united(Arc(ring(0.60), 178, 20, 0.27));
    p = p.united(Arc(ring(0.60), 252, 20, 0.27));
    // Merging leaves a single outline without inner edges where the parts overlap; the other
    // composed glyphs end in the same way.
    return p.simplified();
}

QPainterPath Headset()
{
    // Flat caps are enough because both ends of the band, at y 0.49, lie inside the ear cups added
    // next.
    QPainterPath p = Arc(QRectF(0.16, 0.14, 0.68, 0.70), 0, 180, 0.08, Qt::FlatCap);
    p = p.united(RoundRect(0.10, 0.44, 0.16, 0.30, 0.06));
    p = p.united(RoundRect(0.74, 0.44, 0.16, 0.30, 0.06));
    // The boom starts within the left cup and ends within the capsule added below, so the union
    // has no gap.
    QPainterPath boom(QPointF(0.18, 0.70));
    boom.quadTo(QPointF(0.22, 0.90), QPointF(0.48, 0.88));
    p = p.united(StrokeUnit(boom, 0.06));
    p = p.united(RoundRect(0.46, 0.83, 0.14, 0.10, 0.05));
    return p.simplified();
}

QPainterPath Speaker()
{
    QPainterPath p = Polygon({{0.10, 0.38}, {0.26, 0.38}, {0.46, 0.20}, {0.46, 0.80}, {0.26, 0.62}, {0.10, 0.62}});
    // Sweeping from -50 to 50 degrees centres the waves on three o'clock, so they open away from
    // the cone.
    p = p.united(Arc(QRectF(0.36, 0.34, 0.32, 0.32), -50, 100, 0.07));
    p = p.united(Arc(QRectF(0.26, 0.20, 0.58, 0.60), -50, 100, 0.07));
    return p.simplified();
}

QPainterPath Microphone()
{
    QPainterPath p = RoundRect(0.38, 0.10, 0.24, 0.44, 0.12);
    // The lower half of the circle, from nine o'clock through the bottom, cradles the capsule; the
    // stem below overlaps its lowest point.
    p = p.united(Arc(QRectF(0.26, 0.20, 0.48, 0.48), 180, 180, 0.07));
    p = p.united(Line({0.5, 0.70}, {0.5, 0.84}, 0.07));
    p = p.united(Line({0.34, 0.87}, {0.66, 0.87}, 0.07));
    return p.simplified();
}

QPainterPath Bell()
{
    QPainterPath p = Ellipse(QRectF(0.28, 0.16, 0.44, 0.42));
    // The flared body starts at the dome's widest part with the same width, 0.28 to 0.72, so the
    // sides run on without a step.
    p = p.united(Polygon({{0.28, 0.38}, {0.72, 0.38}, {0.80, 0.72}, {0.20, 0.72}}));
    p = p.united(RoundRect(0.13, 0.68, 0.74, 0.09, 0.04));
    p = p.united(Circle({0.5, 0.83}, 0.07));
    p = p.united(Circle({0.5, 0.15}, 0.05));
    return p.simplified();
}

QPainterPath Gear()
{
    QPainterPath p = Circle({0.5, 0.5}, 0.31);
    for (int i = 0; i < 8; ++i) {
        QPainterPath tooth;
        // A tooth is drawn around the origin, reaching from 0.26 to 0.44 upwards. Its root lies
        // inside the disc of radius 0.31, so no gap shows after the turn.
        tooth.addRoundedRect(QRectF(-0.085, -0.44, 0.17, 0.18), 0.03, 0.03);
        QTransform t;
        t.translate(0.5, 0.5);
        t.rotate(i * 45.0);
        // The tooth is still in units while it is turned and moved, so scaling comes last.
        p = p.united(Scaled(t.map(tooth)));
    }
    return p.subtracted(Circle({0.5, 0.5}, 0.13)).simplified();
}

QPainterPath Forward()
{
    QPainterPath curve(QPointF(0.14, 0.82));
    // The second control point shares the end point's y, so the curve arrives level and runs
    // straight into the arrow head.
    curve.cubicTo(QPointF(0.14, 0.48), QPointF(0.38, 0.40), QPointF(0.64, 0.40));
    QPainterPath p = StrokeUnit(curve, 0.11);
    p = p.united(ArrowHead({0.90, 0.40}, {1, 0}, 0.28, 0.2));
    return p.simplified();
}

QPainterPath Envelope()
{
    // RoundRect is already scaled, so its border comes from Stroke; StrokeUnit would scale it a
    // second time.
    QPainterPath p = Stroke(RoundRect(0.12, 0.24, 0.76, 0.52, 0.04), 0.07);
    p = p.united(Polyline({{0.15, 0.28}, {0.5, 0.56}, {0.85, 0.28}}, 0.07));
    return p.simplified();
}

QPainterPath Transfer()
{
    QPainterPath p = Line({0.14, 0.34}, {0.70, 0.34}, 0.09);
    // The base of the head lies at 0.66, short of the shaft's end at 0.70, so the two overlap. The
    // lower arrow mirrors this to the left.
    p = p.united(ArrowHead({0.88, 0.34}, {1, 0}, 0.22, 0.16));
    p = p.united(Line({0.86, 0.68}, {0.30, 0.68}, 0.09));
    p = p.united(ArrowHead({0.12, 0.68}, {-1, 0}, 0.22, 0.16));
    return p.simplified();
}

QPainterPath Queue()
{
    QPainterPath p = RoundRect(0.12, 0.18, 0.46, 0.14, 0.05);
    p = p.united(RoundRect(0.12, 0.43, 0.46, 0.14, 0.05));
    p = p.united(RoundRect(0.12, 0.68, 0.46, 0.14, 0.05));
    p = p.united(Line({0.77, 0.16}, {0.77, 0.62}, 0.09));
    p = p.united(ArrowHead({0.77, 0.86}, {0, 1}, 0.26, 0.15));
    return p.simplified();
}

QPainterPath Note()
{
    QPainterPath p = Polygon({{0.20, 0.10}, {0.64, 0.10}, {0.80, 0.26}, {0.80, 0.90}, {0.20, 0.90}});
    // Cutting the inner shape leaves a frame. The text lines must be added afterwards, or this cut
    // would remove them.
    p = p.subtracted(Polygon({{0.27, 0.17}, {0.60, 0.17}, {0.73, 0.30}, {0.73, 0.83}, {0.27, 0.83}}));
    for (qreal y : {0.38, 0.52, 0.66})
        p = p.united(Line({0.35, y}, {0.65, y}, 0.06));
    return p.simplified();
}

QPainterPath Person()
{
    QPainterPath p = Circle({0.5, 0.32}, 0.17);
    // The rectangle reaches down to 1.12, outside the unit square, but just its upper half is
    // drawn, so the shoulders end at 0.84.
    p = p.united(UpperHalf(QRectF(0.18, 0.56, 0.64, 0.56)));
    return p.simplified();
}

QPainterPath Card()
{
    QPainterPath p = Stroke(RoundRect(0.07, 0.18, 0.86, 0.64, 0.08), 0.07);
    p = p.united(Circle({0.32, 0.41}, 0.09));
    p = p.united(UpperHalf(QRectF(0.18, 0.54, 0.28, 0.28)));
    p = p.united(Line({0.56, 0.38}, {0.80, 0.38}, 0.06));
    p = p.united(Line({0.56, 0.52}, {0.80, 0.52}, 0.06));
    p = p.united(Line({0.56, 0.65}, {0.72, 0.65}, 0.06));
    return p.simplified();
}

QPainterPath Pencil()
{
    QPainterPath p = Polygon({{0.68, 0.12}, {0.88, 0.32}, {0.40, 0.80}, {0.20, 0.60}});
    // The tip's upper edge runs parallel to the end of the shaft, a little apart from it, which
    // leaves a thin gap between wood and point.
    p = p.united(Polygon({{0.17, 0.66}, {0.34, 0.83}, {0.10, 0.90}}));
    return p.simplified();
}

QPainterPath Trash()
{
    QPainterPath p = Line({0.16, 0.25}, {0.84, 0.25}, 0.08);
    p = p.united(Stroke(RoundRect(0.38, 0.10, 0.24, 0.14, 0.03), 0.06));
    QPainterPath can = Polygon({{0.24, 0.32}, {0.76, 0.32}, {0.71, 0.90}, {0.29, 0.90}});
    for (qreal x : {0.40, 0.5, 0.60})
        can = can.subtracted(Line({x, 0.42}, {x, 0.80}, 0.045));
    return p.united(can).simplified();
}

// Also the source of the other three arrows, which Table makes by turning it, so a change here
// alters all four.
QPainterPath ArrowUp()
{
    QPainterPath p = Line({0.5, 0.86}, {0.5, 0.36}, 0.13);
    p = p.united(ArrowHead({0.5, 0.10}, {0, -1}, 0.36, 0.3));
    return p.simplified();
}

QPainterPath Refresh()
{
    const QRectF r(0.18, 0.18, 0.64, 0.64);
    QPainterPath p = Arc(r, 110, 280, 0.11, Qt::FlatCap);
    // The arc ends at 390 degrees, the same as 30. Sine is subtracted from y because angles run
    // counter-clockwise while y points down.
    const qreal end = qDegreesToRadians(110.0 + 280.0);
    const QPointF at(0.5 + 0.32 * std::cos(end), 0.5 - 0.32 * std::sin(end));
    // Direction of travel at the end of the arc, about (-0.5, -0.87), which is up and to the left.
    const QPointF tangent(-std::sin(end), -std::cos(end));
    // The tip lies 0.16 ahead of the arc's end and the head is 0.26 long, so its base falls 0.10
    // behind and hides the flat cap.
    p = p.united(ArrowHead(at + tangent * 0.16, tangent, 0.26, 0.18));
    return p.simplified();
}

QPainterPath Home()
{
    QPainterPath p = Polygon({{0.08, 0.52}, {0.5, 0.12}, {0.92, 0.52}, {0.82, 0.52}, {0.82, 0.88}, {0.18, 0.88}, {0.18, 0.52}});
    // The door reaches down to y 0.88, the same as the walls, so it opens through the bottom edge.
    return p.subtracted(RoundRect(0.42, 0.62, 0.16, 0.26, 0.02)).simplified();
}

QPainterPath Folder()
{
    return Polygon({{0.08, 0.22}, {0.38, 0.22}, {0.46, 0.32}, {0.92, 0.32}, {0.92, 0.82}, {0.08, 0.82}})
        .subtracted(Line({0.12, 0.40}, {0.88, 0.40}, 0.04))
        .simplified();
}

QPainterPath Lock()
{
    QPainterPath p = Arc(QRectF(0.30, 0.12, 0.40, 0.40), 0, 180, 0.1, Qt::FlatCap);
    // The legs continue the shackle from the flat ends of its arc at y 0.32 and run into the body,
    // which begins at 0.42.
    p = p.united(Line({0.30, 0.32}, {0.30, 0.46}, 0.1));
    p = p.united(Line({0.70, 0.32}, {0.70, 0.46}, 0.1));
    QPainterPath body = RoundRect(0.18, 0.42, 0.64, 0.46, 0.06);
    body = body.subtracted(Circle({0.5, 0.60}, 0.07));
    body = body.subtracted(RoundRect(0.47, 0.60, 0.06, 0.16, 0.02));
    return p.united(body).simplified();
}

QPainterPath Warning()
{
    QPainterPath t = Polygon({{0.5, 0.10}, {0.93, 0.86}, {0.07, 0.86}});
    // Adding the triangle's own border grows it by 0.04 on each side and rounds its corners.
    t = t.united(Stroke(t, 0.08));
    t = t.subtracted(RoundRect(0.455, 0.34, 0.09, 0.30, 0.04));
    t = t.subtracted(Circle({0.5, 0.74}, 0.055));
    return t.simplified();
}

QPainterPath Voicemail()
{
    QPainterPath p = Ring({0.28, 0.50}, 0.16, 0.08);
    p = p.united(Ring({0.72, 0.50}, 0.16, 0.08));
    // The line runs at the lowest point of both ring centrelines, 0.50 + 0.16, and so touches them
    // like a tape between reels.
    p = p.united(Line({0.28, 0.66}, {0.72, 0.66}, 0.08));
    return p.simplified();
}

QPainterPath NoEntry()
{
    // The bar is a hole, not a second colour, so the background shows through it.
    return Circle({0.5, 0.5}, 0.40).subtracted(RoundRect(0.22, 0.43, 0.56, 0.14, 0.03)).simplified();
}

QPainterPath Panel(bool open)
{
    QPainterPath p = Stroke(RoundRect(0.08, 0.20, 0.84, 0.60, 0.05), 0.07);
    p = p.united(Line({0.56, 0.22}, {0.56, 0.78}, 0.06));
    // Open fills the part right of the divider; closed leaves it empty but for a chevron pointing
    // right.
    if (open)
        p = p.united(RoundRect(0.56, 0.20, 0.36, 0.60, 0.05));
    else
        p = p.united(Polyline({{0.70, 0.38}, {0.80, 0.50}, {0.70, 0.62}}, 0.07));
    return p.simplified();
}

QPainterPath Clock()
{
    QPainterPath p = Ring({0.5, 0.5}, 0.38, 0.09);
    p = p.united(Polyline({{0.5, 0.26}, {0.5, 0.52}, {0.68, 0.62}}, 0.09));
    return p.simplified();
}

QPainterPath Sun()
{
    QPainterPath p = Circle({0.5, 0.5}, 0.19);
    for (int i = 0; i < 8; ++i) {
        const qreal a = i * M_PI / 4;
        // Rays stand 45 degrees apart. With their round caps they begin at 0.25 from the centre,
        // clear of the disc of radius 0.19.
        p = p.united(Line({0.5 + 0.29 * std::cos(a), 0.5 + 0.29 * std::sin(a)},
                          {0.5 + 0.42 * std::cos(a), 0.5 + 0.42 * std::sin(a)}, 0.08));
    }
    return p.simplified();
}

QPainterPath Moon()
{
    // The cutting circle lies up and to the right, which leaves a crescent bulging to the lower
    // left.
    return Circle({0.5, 0.5}, 0.38).subtracted(Circle({0.66, 0.38}, 0.32)).simplified();
}

QPainterPath Incoming()
{
    QPainterPath p = Line({0.82, 0.18}, {0.30, 0.70}, 0.11);
    // The corner of this elbow is the arrow's point at the lower left. Table turns the whole glyph
    // by 180 degrees for "outgoing".
    p = p.united(Polyline({{0.24, 0.38}, {0.24, 0.76}, {0.62, 0.76}}, 0.11));
    return p.simplified();
}

QPainterPath Missed()
{
    QPainterPath p = Polyline({{0.10, 0.34}, {0.42, 0.68}, {0.80, 0.28}}, 0.10);
    p = p.united(Polyline({{0.56, 0.24}, {0.84, 0.24}, {0.84, 0.52}}, 0.10));
    return p.simplified();
}

QPainterPath Handsfree()
{
    QTransform t;
    // The shift is in scaled units since Handset returns a built path. Points are shrunk first and
    // moved afterwards, which leaves the upper right free for the waves.
    t.translate(0.04 * S, 0.30 * S);
    t.scale(0.68, 0.68);
    QPainterPath p = t.map(Handset());
    // Both arcs share the centre (0.66, 0.30), with radii 0.20 and 0.32.
    p = p.united(Arc(QRectF(0.46, 0.10, 0.40, 0.40), -10, 100, 0.07));
    p = p.united(Arc(QRectF(0.34, -0.02, 0.64, 0.64), -10, 100, 0.07));
    return p.simplified();
}

QPainterPath Backspace()
{
    QPainterPath p = Polygon({{0.06, 0.5}, {0.32, 0.22}, {0.92, 0.22}, {0.92, 0.78}, {0.32, 0.78}});
    p = p.subtracted(Line({0.48, 0.38}, {0.72, 0.62}, 0.08));
    p = p.subtracted(Line({0.72, 0.38}, {0.48, 0.62}, 0.08));
    return p.simplified();
}

QPainterPath Book()
{
    QPainterPath p = RoundRect(0.20, 0.10, 0.62, 0.80, 0.05);
    p = p.subtracted(Line({0.30, 0.12}, {0.30, 0.88}, 0.04));
    p = p.subtracted(RoundRect(0.40, 0.24, 0.32, 0.12, 0.02));
    return p.simplified();
}

QPainterPath Search()
{
    QPainterPath p = Ring({0.42, 0.42}, 0.24, 0.1);
    // The handle begins at the ring's lower right, about 0.25 from its centre, where it overlaps
    // the band.
    p = p.united(Line({0.60, 0.60}, {0.84, 0.84}, 0.13));
    return p.simplified();
}

QPainterPath DialPad()
{
    QPainterPath p;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col)
            if (row < 3 || col == 1)
                p = p.united(Circle({0.26 + col * 0.24, 0.16 + row * 0.23}, 0.085));
    return p.simplified();
}

QPainterPath Cursor()
{
    // The pointer of the drag cursor: tip at the top-left corner.
    return Polygon({{0.0, 0.0}, {0.0, 0.72}, {0.17, 0.56}, {0.29, 0.82}, {0.40, 0.77}, {0.28, 0.52}, {0.50, 0.52}});
}

// Built on the first call and kept. The values are functions rather than paths, so a glyph is
// constructed each time it is asked for. A new glyph needs an entry here to be found by name.
const QMap<QString, Builder>& Table()
{
    static const QMap<QString, Builder> table = {
        {"handset", Handset},
        {"hangup", [] { return Rotated(Handset(), 135); }},
        {"headset", Headset},
        {"handsfree", Handsfree},
        {"speaker", Speaker},
        {"mic", Microphone},
        {"bell", Bell},
        {"gear", Gear},
        {"forward", Forward},
        {"envelope", Envelope},
        {"transfer", Transfer},
        {"queue", Queue},
        {"note", Note},
        {"person", Person},
        {"card", Card},
        {"check", [] { return Polyline({{0.16, 0.52}, {0.40, 0.76}, {0.86, 0.26}}, 0.13); }},
        {"cross", [] { return Line({0.24, 0.24}, {0.76, 0.76}, 0.13).united(Line({0.76, 0.24}, {0.24, 0.76}, 0.13)); }},
        {"plus", [] { return Line({0.5, 0.16}, {0.5, 0.84}, 0.14).united(Line({0.16, 0.5}, {0.84, 0.5}, 0.14)); }},
        {"minus", [] { return Line({0.18, 0.5}, {0.82, 0.5}, 0.14); }},
        {"pencil", Pencil},
        {"trash", Trash},
        {"arrow_up", ArrowUp},
        {"arrow_down", [] { return Rotated(ArrowUp(), 180); }},
        {"arrow_left", [] { return Rotated(ArrowUp(), -90); }},
        {"arrow_right", [] { return Rotated(ArrowUp(), 90); }},
        {"refresh", Refresh},
        {"home", Home},
        {"stop", [] { return RoundRect(0.24, 0.24, 0.52, 0.52, 0.05); }},
        {"play", [] { return Polygon({{0.28, 0.18}, {0.82, 0.5}, {0.28, 0.82}}); }},
        {"record", [] { return Circle({0.5, 0.5}, 0.28); }},
        {"pause", [] { return RoundRect(0.24, 0.2, 0.18, 0.6, 0.04).united(RoundRect(0.58, 0.2, 0.18, 0.6, 0.04)); }},
        {"folder", Folder},
        {"lock", Lock},
        {"warning", Warning},
        {"voicemail", Voicemail},
        {"noentry", NoEntry},
        {"panel_open", [] { return Panel(true); }},
        {"panel_closed", [] { return Panel(false); }},
        {"clock", Clock},
        {"sun", Sun},
        {"moon", Moon},
        {"incoming", Incoming},
        {"outgoing", [] { return Rotated(Incoming(), 180); }},
        {"missed", Missed},
        {"lamp", [] { return Circle({0.5, 0.5}, 0.26).united(Ring({0.5, 0.5}, 0.40, 0.07)); }},
        {"lamp_off", [] { return Ring({0.5, 0.5}, 0.36, 0.1); }},
        {"backspace", Backspace},
        {"book", Book},
        {"search", Search},
        {"dialpad", DialPad},
        {"cursor", Cursor},
    };
    return table;
}

// Reads the hex digits after the two-character prefix: "U+2605" gives 0x2605. A bad or zero code,
// or a character without an outline such as a space, yields an empty path. Font access needs a
// QGuiApplication to exist.
QPainterPath FontGlyph(const QString& name)
{
    bool ok = false;
    const uint code = name.mid(2).toUInt(&ok, 16);
    if (!ok || code == 0 || code > 0x10FFFF)
        return {};
    QFont font("DejaVu Sans");
    font.setPixelSize(100);
    QPainterPath p;
    p.addText(0, 0, font, QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1));
    return p;
}

}  // namespace

namespace Glyphs {

// An unknown name gives an empty path rather than an error; Known can tell beforehand. A box that
// isn't square stretches the glyph.
QPainterPath Path(const QString& name, const QRectF& box)
{
    QPainterPath unit;
    QRectF from(0, 0, 1, 1);
    if (name.startsWith("U+")) {
        unit = FontGlyph(name);
        from = unit.boundingRect();
        // Centre the character's own outline in a square of its larger side.
        const qreal side = std::max(from.width(), from.height());
        from = QRectF(from.center().x() - side / 2, from.center().y() - side / 2, side, side);
    } else if (Table().contains(name)) {
        unit = Table().value(name)();
        from = QRectF(0, 0, S, S);
    }
    // Also guards the divisions below against a source rectangle without width or height.
    if (unit.isEmpty() || from.isEmpty())
        return {};
    QTransform t;
    t.translate(box.x(), box.y());
    t.scale(box.width() / from.width(), box.height() / from.height());
    // Written last but applied first. For a table glyph and a box at (10, 20) of size 50, the
    // point (100, 50) is halved to (50, 25) and then moved to (60, 45).
    t.translate(-from.x(), -from.y());
    return t.map(unit);
}

bool Known(const QString& name)
{
    return Table().contains(name) || (name.startsWith("U+") && !FontGlyph(name).isEmpty());
}

// Sorted by name, as QMap keeps its keys in order. Font characters are not listed, though Known
// accepts them.
QStringList Names()
{
    return Table().keys();
}

}  // namespace Glyphs
