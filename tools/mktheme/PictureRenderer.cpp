/*
 * Draws one picture of the theme from its PictureSpec and encodes it in the format named by the
 * file extension. Render() is the gate: it checks style, attributes, colours, glyph and sizes
 * before any drawing, and puts the reason for a refusal into error. A .gif is animated right
 * there, while the other formats call Draw(), once per size for an .ico, and hand the image to
 * ImageFiles. Draw() has one branch per style, built from the shared helpers above it for faces,
 * glyphs, lamps and text. Later strokes cover earlier ones, so the order of calls within a branch
 * matters.
 */
#include "PictureRenderer.h"

#include "Glyphs.h"
#include "ImageFiles.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QSet>
#include <QtMath>

namespace {

// Values under these keys must resolve to a colour or Render() refuses the picture. A new
// attribute has to be listed here or in kOtherKeys before a style can use it.
const QSet<QString> kColourKeys = {"face", "fg", "sub_fg", "led", "bar", "outline", "strip",
                                   "border", "accent", "knob", "strike", "mask"};
const QSet<QString> kOtherKeys = {"text", "sub", "glyph", "radius", "scale", "text_size", "zone", "on",
                                  "pad", "inset", "frames", "delay", "hotspot"};
// A style needs an entry here and a branch in Draw(); with the entry alone it passes the check and
// fails later. "spinner" is the exception, as Render() draws it itself.
const QSet<QString> kStyles = {"key", "button", "line", "account", "tab", "switch", "lamp", "badge",
                               "field", "wide", "glyph", "logo", "spinner", "cursor", "appicon"};

// The fill is needed because a new QImage starts with undefined pixels.
QImage Blank(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void Prepare(QPainter& p, bool smooth = true)
{
    p.setRenderHint(QPainter::Antialiasing, smooth);
    p.setRenderHint(QPainter::TextAntialiasing, smooth);
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

// Sized in pixels, not points, so text keeps its proportion to the picture whatever the screen
// resolution. The lower limit of 1 covers very small pictures, since Qt rejects a pixel size of 0.
QFont UiFont(qreal pixels, bool bold)
{
    QFont font("Arial");
    font.setPixelSize(qMax(1, qRound(pixels)));
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

// The raised face shared by every button: a vertical gradient, a darker
// border and a soft highlight along the top edge.
void Face(QPainter& p, const QRectF& rect, const QColor& face, qreal radius)
{
    QLinearGradient fill(rect.topLeft(), rect.bottomLeft());
    fill.setColorAt(0.0, face.lighter(128));
    fill.setColorAt(0.45, face);
    fill.setColorAt(1.0, face.darker(118));
    // Moved in by half a pixel so that the 1-pixel border falls on whole pixels and stays sharp.
    const QRectF r = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(face.darker(175), 1.0));
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
    // The highlight is an outline one pixel inside the border, drawn with a gradient pen that has
    // faded out at half height, so it shows only in the upper half.
    QLinearGradient shine(rect.topLeft(), rect.bottomLeft());
    shine.setColorAt(0.0, QColor(255, 255, 255, 70));
    shine.setColorAt(0.5, QColor(255, 255, 255, 0));
    p.setPen(QPen(QBrush(shine), 1.0));
    p.setBrush(Qt::NoBrush);
    // The inner outline takes a radius smaller by one to run parallel to the border; the limit
    // keeps square faces from getting a negative one.
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), qMax(0.0, radius - 1), qMax(0.0, radius - 1));
}

void FillGlyph(QPainter& p, const QString& name, const QRectF& box, const QColor& colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(Glyphs::Path(name, box));
}

// A glyph with a thin dark edge below it, so it reads on light and dark faces.
void EmbossedGlyph(QPainter& p, const QString& name, const QRectF& box, const QColor& colour)
{
    // The shadow goes first and one pixel lower, so that the glyph covers all but its lower edge.
    FillGlyph(p, name, box.translated(0, 1), QColor(0, 0, 0, 70));
    FillGlyph(p, name, box, colour);
}

// The "muted" slash across a glyph, with a halo of the face colour.
void Strike(QPainter& p, const QRectF& box, const QColor& colour, const QColor& halo)
{
    const qreal w = box.width();
    const QPointF a = box.topLeft() + QPointF(0.12 * w, 0.12 * w);
    const QPointF b = box.bottomRight() - QPointF(0.12 * w, 0.12 * w);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(halo, 0.22 * w, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(a, b);
    p.setPen(QPen(colour, 0.11 * w, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(a, b);
}

// The glow reaches 2.2 times r, so a caller must leave that much room around the centre or it is
// cut off. It is painted before the body, whose bright spot sits a third of r up and to the left.
void Led(QPainter& p, QPointF centre, qreal r, const QColor& colour)
{
    QRadialGradient glow(centre, r * 2.2);
    glow.setColorAt(0.0, QColor(colour.red(), colour.green(), colour.blue(), 110));
    glow.setColorAt(1.0, QColor(colour.red(), colour.green(), colour.blue(), 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(centre, r * 2.2, r * 2.2);
    QRadialGradient body(centre - QPointF(r / 3, r / 3), r * 1.4);
    body.setColorAt(0.0, colour.lighter(150));
    body.setColorAt(1.0, colour.darker(120));
    p.setPen(QPen(colour.darker(200), 0.8));
    p.setBrush(body);
    p.drawEllipse(centre, r, r);
}

// The text is drawn twice, first as a faint shadow one pixel lower. It is not clipped or shrunk to
// the box, so the caller has to pick a font that fits.
void CentredText(QPainter& p, const QRectF& box, const QString& text, const QFont& font, const QColor& colour)
{
    p.setFont(font);
    p.setPen(QColor(0, 0, 0, 80));
    p.drawText(box.translated(0, 1), Qt::AlignCenter, text);
    p.setPen(colour);
    p.drawText(box, Qt::AlignCenter, text);
}

// A missing or malformed number silently becomes the fallback; unlike colours and glyphs, numbers
// are not checked by Render().
qreal Number(const PictureSpec& spec, const QString& key, qreal fallback)
{
    bool ok = false;
    const qreal v = spec.Attr(key).toDouble(&ok);
    return ok ? v : fallback;
}

// The part after the last dot in lower case, so "A.PNG" counts as png. A path with no dot comes
// back whole.
QString Extension(const QString& path)
{
    return path.section('.', -1).toLower();
}

}  // namespace

// Tries the attribute first and resolves the fallback when that fails, so a bad value still yields
// the default of the style.
QColor PictureRenderer::Colour(const PictureSpec& spec, const QString& key, const QString& fallback) const
{
    QColor colour;
    if (!source_.Colour(spec.Attr(key, fallback), &colour))
        source_.Colour(fallback, &colour);
    return colour;
}

// spec.sizes must not be empty, because the formats with a single picture take its first element.
// On true, file holds the complete picture; on false, error names the origin and path of the
// entry.
bool PictureRenderer::Render(const PictureSpec& spec, QByteArray* file, QString* error) const
{
    const QString where = spec.origin + ": " + spec.path + ": ";
    if (!kStyles.contains(spec.style)) {
        *error = where + "unknown style '" + spec.style + "'";
        return false;
    }
    for (auto it = spec.attributes.cbegin(); it != spec.attributes.cend(); ++it) {
        // An unknown key is an error rather than ignored, so a misspelt attribute cannot quietly
        // leave a picture with its default look.
        if (!kColourKeys.contains(it.key()) && !kOtherKeys.contains(it.key())) {
            *error = where + "unknown attribute '" + it.key() + "'";
            return false;
        }
        QColor unused;
        if (kColourKeys.contains(it.key()) && !source_.Colour(it.value(), &unused)) {
            *error = where + "unknown colour '" + it.value() + "' for " + it.key();
            return false;
        }
        if (it.key() == "glyph" && !Glyphs::Known(it.value())) {
            *error = where + "unknown glyph '" + it.value() + "'";
            return false;
        }
    }
    const QString ext = Extension(spec.path);
    // The other formats would use the first size and drop the rest without a word.
    if (spec.sizes.size() > 1 && ext != "ico") {
        *error = where + "only an .ico file holds several sizes";
        return false;
    }
    // Refuses both mismatches: a spinner in a still format, and any other style in a .gif.
    if ((spec.style == "spinner") != (ext == "gif")) {
        *error = where + "an animation is a spinner drawn into a .gif file";
        return false;
    }

    if (ext == "gif") {
        // This number sets the frames, the dots on the circle and the palette colours alike. With
        // 0 the palette stays empty and above 255 it is too long; Gif() refuses both, which ends
        // in the encoding error below.
        const int frames = int(Number(spec, "frames", 12));
        const QColor fg = Colour(spec, "fg", "255,255,255");
        const QColor face = Colour(spec, "face", "0,0,0");
        QList<QColor> palette;
        for (int i = 0; i < frames; ++i) {
            // Fades from fg to face: with 12 frames t runs 0, 1/11, ... 1. The qMax avoids
            // dividing by zero for a single frame.
            const qreal t = qreal(i) / qMax(1, frames - 1);
            palette.append(QColor(qRound(fg.red() * (1 - t) + face.red() * t),
                                  qRound(fg.green() * (1 - t) + face.green() * t),
                                  qRound(fg.blue() * (1 - t) + face.blue() * t)));
        }
        const QSize size = spec.sizes.first();
        QList<QImage> images;
        for (int f = 0; f < frames; ++f) {
            QImage image = Blank(size);
            QPainter p(&image);
            Prepare(p);
            const QPointF centre(size.width() / 2.0, size.height() / 2.0);
            const qreal radius = qMin(size.width(), size.height()) * 0.36;
            const qreal dot = qMin(size.width(), size.height()) * 0.11;
            for (int i = 0; i < frames; ++i) {
                // The quarter turn puts dot 0 at the top, and as y grows downwards the dots follow
                // clockwise.
                const qreal a = 2 * M_PI * i / frames - M_PI / 2;
                // Counts how many frames ago the bright head passed dot i; adding frames keeps the
                // remainder from going negative. In frame 2 of 12, dot 2 has age 0, dot 1 has age
                // 1 and dot 5 has age 9.
                const int age = (f - i + frames) % frames;
                p.setPen(Qt::NoPen);
                // The encoder gets the same palette, so solid pixels of a dot keep their exact
                // colour. Older dots also shrink, by 3 percent of full size per step.
                p.setBrush(palette[age]);
                p.drawEllipse(centre + QPointF(radius * std::cos(a), radius * std::sin(a)), dot * (1.0 - 0.03 * age), dot * (1.0 - 0.03 * age));
            }
            // The painter lets go of the image before it is copied into the list.
            p.end();
            images.append(image);
        }
        *file = ImageFiles::Gif(images, palette, int(Number(spec, "delay", 8)));
    } else if (ext == "ico") {
        QList<QImage> images;
        // Each size is drawn afresh instead of scaled, so borders stay one pixel wide in the small
        // ones. One failed size gives up the whole icon.
        for (const QSize& size : spec.sizes) {
            QImage image;
            if (!Draw(spec, size, &image, error))
                return false;
            images.append(image);
        }
        *file = ImageFiles::Ico(images);
    } else {
        QImage image;
        if (!Draw(spec, spec.sizes.first(), &image, error))
            return false;
        if (ext == "png") {
            *file = ImageFiles::Png(image);
        } else if (ext == "bmp") {
            *file = ImageFiles::Bmp(image, Colour(spec, "mask", "25,0,0"));
        } else {
            // value() yields an empty string for a missing part and toInt() makes that 0, so "5"
            // means the point 5,0.
            const QStringList hot = spec.Attr("hotspot", "0,0").split(',');
            *file = ImageFiles::Cur(image, QPoint(hot.value(0).toInt(), hot.value(1).toInt()));
        }
    }
    // The encoders report failure only by an empty result, for example for an icon above 256
    // pixels.
    if (file->isEmpty()) {
        *error = where + "could not be encoded";
        return false;
    }
    return true;
}

// Writes out only on success, so a caller's image stays as it was after an error.
bool PictureRenderer::Draw(const PictureSpec& spec, QSize size, QImage* out, QString* error) const
{
    QImage image = Blank(size);
    QPainter p(&image);
    Prepare(p);
    const qreal w = size.width();
    const qreal h = size.height();
    const QRectF all(0, 0, w, h);
    const QString style = spec.style;
    const QColor face = Colour(spec, "face", "70,78,92");
    const QColor fg = Colour(spec, "fg", "240,243,247");
    const QString glyph = spec.Attr("glyph");
    // Rounds by 16 percent of the shorter side unless told otherwise: 6.4 for a picture 40 pixels
    // high.
    const qreal radius = Number(spec, "radius", qMin(w, h) * 0.16);

    if (style == "key") {
        // Keypad key: the digit large, its letters small below it.
        Face(p, all, face, radius);
        const QString sub = spec.Attr("sub");
        // Only a longer text without letters gets the full height. A single digit stays in the
        // upper part even when it has no letters, so that it lines up with the keys that do.
        const QRectF digitBox(0, 1, w, sub.isEmpty() && spec.Attr("text").size() > 1 ? h - 2 : h * 0.68);
        CentredText(p, digitBox, spec.Attr("text"), UiFont(h * 0.5, true), fg);
        if (!sub.isEmpty()) {
            QFont small = UiFont(h * 0.21, true);
            small.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
            CentredText(p, QRectF(0, h * 0.64, w, h * 0.28), sub, small, Colour(spec, "sub_fg", "160,170,186"));
        }
    } else if (style == "button") {
        // Square action button: a pictogram (or a short caption) on a face,
        // optionally struck through (muted) and with a status lamp.
        Face(p, all, face, radius);
        const qreal scale = Number(spec, "scale", 0.58);
        const qreal side = qMin(w, h) * scale;
        // The box is centred: at 40 by 40 and scale 0.58 it is 23.2 wide with 8.4 around it. The
        // slash below uses the same box, even over a caption.
        const QRectF box((w - side) / 2, (h - side) / 2, side, side);
        if (!glyph.isEmpty())
            EmbossedGlyph(p, glyph, box, fg);
        else
            CentredText(p, all, spec.Attr("text"), UiFont(h * Number(spec, "text_size", 0.42), true), fg);
        // The presence of the attribute switches the slash on, and its value is the colour. The
        // face colour as halo makes the slash look cut out of the pictogram.
        if (spec.attributes.contains("strike"))
            Strike(p, box, Colour(spec, "strike", "230,60,60"), face);
        // The glow of a lamp with radius 3 reaches 6.6 pixels, so a centre 7 from the edges just
        // keeps it inside.
        if (spec.attributes.contains("led"))
            Led(p, QPointF(w - 7, h - 7), 3.0, Colour(spec, "led", "80,220,120"));
    } else if (style == "line") {
        // Call-line button: the state colour across, the state pictogram in
        // a darker zone on the left; the console writes the texts on the rest.
        const qreal zone = Number(spec, "zone", 30);
        Face(p, all, face, radius);
        QPainterPath left;
        // Made wider than the zone by the radius and then cut at the zone's edge: the left corners
        // stay round like the face, while the right side is straight. With zone 30 and radius 6
        // the shape ends at 37 and its right-hand curves begin at 32, beyond the cut.
        left.addRoundedRect(QRectF(1, 1, zone + radius, h - 2), radius - 1, radius - 1);
        QPainterPath clip;
        clip.addRect(QRectF(0, 0, zone, h));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 55));
        p.drawPath(left.intersected(clip));
        p.setPen(QPen(QColor(255, 255, 255, 40), 1));
        // The half pixel centres the 1-pixel line on a pixel column, so smoothing does not spread
        // it over two.
        p.drawLine(QPointF(zone + 0.5, 4), QPointF(zone + 0.5, h - 4));
        const qreal side = qMin(zone, h) * 0.66;
        if (!glyph.isEmpty())
            EmbossedGlyph(p, glyph, QRectF((zone - side) / 2, (h - side) / 2, side, side), fg);
    } else if (style == "account") {
        // Account button: the console centres the account's name on it; the
        // registration shows as the colour of the bar along the bottom.
        Face(p, all, face, radius);
        p.setPen(Qt::NoPen);
        p.setBrush(Colour(spec, "bar", "80,200,120"));
        p.drawRoundedRect(QRectF(4, h - 6, w - 8, 3), 1.5, 1.5);
        // Drawn only on request, and after the bar, so the outline lies on top where they meet.
        if (spec.attributes.contains("outline")) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(Colour(spec, "outline", "255,255,255"), 1.5));
            p.drawRoundedRect(all.adjusted(1.5, 1.5, -1.5, -1.5), radius - 1, radius - 1);
        }
    } else if (style == "tab") {
        // Tab and dialog button: plain face for a centred caption; the
        // selected look carries an accent line.
        Face(p, all, face, radius);
        if (spec.attributes.contains("accent")) {
            p.setPen(Qt::NoPen);
            p.setBrush(Colour(spec, "accent", "255,255,255"));
            p.drawRoundedRect(QRectF(w * 0.2, h - 5, w * 0.6, 3), 1.5, 1.5);
        }
    } else if (style == "switch") {
        // On/off switch: a rounded track with the knob at the "on" end.
        const bool on = spec.Attr("on") == "1";
        const QRectF track = all.adjusted(1, 2, -1, -2);
        const qreal r = track.height() / 2;
        Face(p, track, face, r);
        const qreal knob = track.height() - 4;
        // The knob keeps 2 pixels from the track on all sides. At 44 by 24 the track runs from 1
        // to 43 and the knob is 16 wide, so x is 25 for on and 3 for off. Any value of "on" other
        // than "1" means off.
        const qreal x = on ? track.right() - knob - 2 : track.left() + 2;
        QLinearGradient knobFill(0, track.top(), 0, track.bottom());
        const QColor k = Colour(spec, "knob", "240,242,245");
        knobFill.setColorAt(0, k.lighter(105));
        knobFill.setColorAt(1, k.darker(115));
        p.setPen(QPen(QColor(0, 0, 0, 90), 1));
        p.setBrush(knobFill);
        p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
        if (!glyph.isEmpty()) {
            const qreal side = knob * 0.7;
            // Takes a dark shade of the track colour instead of fg, since the glyph sits on the
            // light knob.
            FillGlyph(p, glyph, QRectF(x + (knob - side) / 2, track.top() + 2 + (knob - side) / 2, side, side), face.darker(130));
        }
    } else if (style == "lamp") {
        // Busy lamp: the state colour across, a brighter strip on the left;
        // the console writes extension and labels on it.
        Face(p, all, face, radius);
        p.setPen(Qt::NoPen);
        p.setBrush(Colour(spec, "strip", "255,255,255"));
        p.drawRoundedRect(QRectF(3, 4, 4, h - 8), 2, 2);
        if (!glyph.isEmpty()) {
            // Fixed in pixels, as are the margins and the width of the strip, so these parts do
            // not grow with the lamp.
            const qreal side = 13;
            FillGlyph(p, glyph, QRectF(w - side - 5, h - side - 5, side, side), fg);
        }
    } else if (style == "badge") {
        // Forced-status badge: pure red is the see-through colour, so the disc
        // is drawn without smoothing its rim.
        image.fill(QColor(255, 0, 0));
        // Smoothed rim pixels would be blends of red and the face colour, would not match the
        // see-through colour and would stay behind as a fringe.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(face.darker(170), 1));
        p.setBrush(face);
        p.drawEllipse(QRectF(0, 0, w - 1, h - 1));
        // Smoothing can return for the glyph: the corners of its box lie 0.42 of the width from
        // the centre, inside the disc's 0.5, so its edges blend with the face and not with the
        // red.
        p.setRenderHint(QPainter::Antialiasing, true);
        if (!glyph.isEmpty())
            FillGlyph(p, glyph, QRectF(w * 0.2, h * 0.2, w * 0.6, h * 0.6), fg);
    } else if (style == "field") {
        // Dial-number field: white around it is replaced by the window colour
        // when the console loads it, so the rim is drawn without smoothing.
        image.fill(Qt::white);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(Colour(spec, "border", "100,110,125"), 1));
        p.setBrush(face);
        // One pixel smaller each way, because the outline without smoothing also covers the row
        // and column at the far edge.
        p.drawRoundedRect(QRectF(0, 0, w - 1, h - 1), radius, radius);
        p.setPen(QPen(face.darker(150), 1));
        // A darker line under the top rim makes the field look sunken; it starts and ends where
        // the rounded corners do.
        p.drawLine(QPointF(radius, 1), QPointF(w - 1 - radius, 1));
    } else if (style == "wide") {
        // Wide toggle with a caption and a status lamp.
        Face(p, all, face, radius);
        const qreal side = h * 0.5;
        if (!glyph.isEmpty())
            EmbossedGlyph(p, glyph, QRectF(h * 0.3, (h - side) / 2, side, side), fg);
        CentredText(p, all, spec.Attr("text"), UiFont(h * 0.36, true), fg);
        // Unlike on the square button, this lamp is always there and is grey by default, so the
        // unlit state needs no attribute.
        Led(p, QPointF(w - h * 0.45, h / 2), h * 0.11, Colour(spec, "led", "90,96,106"));
    } else if (style == "glyph") {
        // A pictogram on its own, or on a disc of the face colour.
        const qreal pad = Number(spec, "pad", 0.06);
        QRectF box = all.adjusted(w * pad, h * pad, -w * pad, -h * pad);
        // Asks for the attribute itself, because the colour face always has a default and cannot
        // tell whether a disc is wanted.
        if (spec.attributes.contains("face")) {
            QRadialGradient disc(box.center() - QPointF(box.width() * 0.2, box.height() * 0.25), box.width() * 0.75);
            disc.setColorAt(0, face.lighter(130));
            disc.setColorAt(1, face.darker(110));
            p.setPen(QPen(face.darker(160), qMax(1.0, w / 48)));
            p.setBrush(disc);
            p.drawEllipse(box);
            // Measured on the padded box: a picture 100 wide has a disc of 88 and an inset of
            // 19.36, which leaves 49.28 for the glyph.
            const qreal inset = box.width() * Number(spec, "inset", 0.22);
            box = box.adjusted(inset, inset, -inset, -inset);
        }
        if (!glyph.isEmpty())
            FillGlyph(p, glyph, box, fg);
        // There may be no face behind the glyph to take a halo colour from, so the halo is
        // transparent and only the slash itself is painted.
        if (spec.attributes.contains("strike"))
            Strike(p, box, Colour(spec, "strike", "230,60,60"), Qt::transparent);
    } else if (style == "logo") {
        // The tile is a square set by the height alone. At height 32 it is 28 wide, and the text
        // starts at 36 and takes the remaining width.
        const qreal side = h - 4;
        Face(p, QRectF(1, 2, side, side), face, side * 0.22);
        FillGlyph(p, glyph.isEmpty() ? "handset" : glyph, QRectF(1 + side * 0.2, 2 + side * 0.2, side * 0.6, side * 0.6), fg);
        QFont font = UiFont(h * 0.6, true);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        p.setFont(font);
        p.setPen(Colour(spec, "accent", "240,243,247"));
        p.drawText(QRectF(side + 8, 0, w - side - 8, h), Qt::AlignVCenter | Qt::AlignLeft, spec.Attr("text"));
    } else if (style == "cursor") {
        // Drag cursor: the pointer with a call badge below it.
        const QPainterPath pointer = Glyphs::Path("cursor", QRectF(1, 1, w * 0.62, w * 0.62));
        p.setPen(QPen(Qt::black, 1.2));
        p.setBrush(Qt::white);
        p.drawPath(pointer);
        const QRectF badge(w * 0.44, h * 0.44, w * 0.54, h * 0.54);
        p.setPen(QPen(face.darker(170), 1));
        p.setBrush(face);
        // Painted after the pointer, so the badge covers the pointer's lower right part where the
        // two overlap.
        p.drawEllipse(badge);
        FillGlyph(p, glyph.isEmpty() ? "handset" : glyph, badge.adjusted(badge.width() * 0.2, badge.height() * 0.2, -badge.width() * 0.2, -badge.height() * 0.2), fg);
    } else if (style == "appicon") {
        // The margin grows with the size: half a pixel at 16, 8 pixels at 256, where the tile is
        // then 240 wide and the glyph 148.8.
        const qreal inset = qMax(0.0, w / 32.0);
        const QRectF tile = all.adjusted(inset, inset, -inset, -inset);
        Face(p, tile, face, tile.width() * 0.22);
        const qreal side = tile.width() * 0.62;
        EmbossedGlyph(p, glyph.isEmpty() ? "handset" : glyph, QRectF(tile.center().x() - side / 2, tile.center().y() - side / 2, side, side), fg);
    } else {
        *error = spec.origin + ": " + spec.path + ": style '" + style + "' cannot be drawn here";
        return false;
    }
    p.end();
    *out = image;
    return true;
}
