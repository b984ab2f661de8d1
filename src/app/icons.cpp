/*
 * Draws the program's small pictures with QPainter and wraps them in QIcon objects that paint
 * themselves on first use. A picture function hands a painting lambda to Draw, which stores it in
 * a DrawnIconEngine; the first request for a pixmap or size runs the lambda through Render and
 * keeps the result. Lambdas paint on a 20 by 20 unit grid and multiply each coordinate by u, so
 * one drawing serves several sizes. Where the user's icon theme has a matching picture,
 * ThemedToolbarIcon and StagedMark return that instead. PlanColour and PlanMark turn an Outcome
 * into a text colour and a mark.
 */
#include "app/icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

#include <functional>

namespace chiplore::icons {

namespace {

const QColor Ink(0x2E, 0x34, 0x40);
const QColor Paper(0xFA, 0xFA, 0xF7);
const QColor Green(0x2E, 0x9E, 0x4F);
const QColor Red(0xC6, 0x3A, 0x3A);
const QColor Blue(0x2F, 0x6F, 0xC4);
const QColor Amber(0xE0, 0x9A, 0x1F);

using Painting = std::function<void(QPainter&, qreal)>;

// Gives a pixmap of size by size logical pixels, backed by size * scale device pixels. Since the
// device pixel ratio is set before the painter opens, paint works in logical pixels and needs no
// knowledge of scale. For size 16 and scale 2 the pixmap holds 32 x 32 pixels, and u is 16 / 20 =
// 0.8, so unit 20 falls on the right or lower edge.
QPixmap Render(int size, int scale, const Painting& paint)
{
    QPixmap pixmap(size * scale, size * scale);
    pixmap.setDevicePixelRatio(scale);
    // A new pixmap has undefined contents, so it must be cleared before shapes that leave parts of
    // it uncovered are drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, size / 20.0);
    // The painter has to let go of the pixmap before it is handed out.
    painter.end();
    return pixmap;
}

// An icon whose pictures are drawn the first time it is asked for one, so
// that a picture nobody shows (the window icon on a platform without one,
// the row picture of an empty list) costs nothing at start.
class DrawnIconEngine final : public QIconEngine {
public:
    explicit DrawnIconEngine(std::function<QIcon()> draw) : m_draw(std::move(draw)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    // Answered without calling icon(), since asking whether the icon is null would otherwise force
    // the drawing that this class puts off.
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("chiplore-drawn"); }
    // The copy takes along both the recipe and the pictures made so far. A clone taken before the
    // first request has an empty m_icon and draws for itself later.
    QIconEngine* clone() const override { return new DrawnIconEngine(*this); }

private:
    // The one place where m_draw runs; the paint, pixmap and size methods go through here. The
    // null icon in m_icon stands for "not drawn yet", so m_draw has to return an icon with at
    // least one pixmap, or it would run again at the next request.
    const QIcon& icon()
    {
        if (m_icon.isNull())
            m_icon = m_draw();
        return m_icon;
    }

    std::function<QIcon()> m_draw;
    QIcon m_icon;
};

// An icon of one size, drawn at one and two device pixels per pixel.
QIcon Draw(int size, Painting paint)
{
    // size and paint are captured by value because the lambda runs long after Draw has returned.
    // The same holds for what the painting lambda itself captures.
    return QIcon(new DrawnIconEngine([size, paint = std::move(paint)] {
        QIcon icon;
        // For size 20 this adds pictures of 20 x 20 and 40 x 40 device pixels, both 20 logical
        // pixels wide, and QIcon picks the one that suits the screen.
        for (int scale : {1, 2})
            icon.addPixmap(Render(size, scale, paint));
        return icon;
    }));
}

// A sheet of paper with a folded corner, in a 20-unit square.
void Sheet(QPainter& p, qreal u)
{
    QPainterPath sheet;
    // The outline cuts the upper right corner from (12, 2) to (16, 6); the two lines drawn after
    // it complete the small triangle of the fold.
    sheet.moveTo(4 * u, 2 * u);
    sheet.lineTo(12 * u, 2 * u);
    sheet.lineTo(16 * u, 6 * u);
    sheet.lineTo(16 * u, 18 * u);
    sheet.lineTo(4 * u, 18 * u);
    sheet.closeSubpath();
    p.setPen(QPen(Ink, 1.2 * u));
    p.setBrush(Paper);
    p.drawPath(sheet);
    p.drawLine(QPointF(12 * u, 2 * u), QPointF(12 * u, 6 * u));
    p.drawLine(QPointF(12 * u, 6 * u), QPointF(16 * u, 6 * u));
}

// Draws an eighth note whose head is centred on at. Both at and h are already multiplied by u,
// unlike the constants inside. With at = (8, 13) and h = 6 in units, the stem runs from (10, 13)
// up to (10, 7) and the flag falls from there to (12.5, 9).
void Note(QPainter& p, qreal u, QPointF at, qreal h, const QColor& colour)
{
    p.setPen(QPen(colour, 1.4 * u, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(colour);
    p.drawEllipse(QPointF(at.x(), at.y()), 2.2 * u, 1.7 * u);
    p.drawLine(QPointF(at.x() + 2 * u, at.y()), QPointF(at.x() + 2 * u, at.y() - h));
    p.drawLine(QPointF(at.x() + 2 * u, at.y() - h), QPointF(at.x() + 4.5 * u, at.y() - h + 2 * u));
}

// Paints a disc over units 9.5 to 19.5 in both directions, the lower right corner, with a white
// minus that a second stroke turns into a plus. It covers what lies beneath, so it has to come
// after the sheet and the note.
void Badge(QPainter& p, qreal u, const QColor& colour, bool plus)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QPointF(14.5 * u, 14.5 * u), 5 * u, 5 * u);
    p.setPen(QPen(Qt::white, 1.8 * u, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12 * u, 14.5 * u), QPointF(17 * u, 14.5 * u));
    if (plus)
        p.drawLine(QPointF(14.5 * u, 12 * u), QPointF(14.5 * u, 17 * u));
}

}  // namespace

// Each list of names ends with a null pointer, which stops the search below. The choice between
// theme and own picture is made at the time of the call.
QIcon ThemedToolbarIcon(Toolbar picture)
{
    // The first name the user's icon theme has wins.
    const char* const* names = nullptr;
    static const char* const add[] = {"list-add", nullptr};
    static const char* const remove[] = {"list-remove", nullptr};
    static const char* const rename[] = {"edit-rename", nullptr};
    static const char* const settings[] = {"configure", "preferences-system", nullptr};
    static const char* const about[] = {"help-about", nullptr};
    static const char* const information[] = {"document-properties", nullptr};
    static const char* const play[] = {"media-playback-start", nullptr};
    switch (picture) {
    case Toolbar::AddFiles: names = add; break;
    case Toolbar::RemoveSelected: names = remove; break;
    case Toolbar::Rename: names = rename; break;
    case Toolbar::Settings: names = settings; break;
    case Toolbar::About: names = about; break;
    case Toolbar::ViewInformation: names = information; break;
    // Undo names no theme picture: names stays null, the loop is skipped and the program's own
    // arrow is used.
    case Toolbar::Undo: break;
    case Toolbar::Play: names = play; break;
    }
    for (; names && *names; ++names) {
        const QString name = QString::fromLatin1(*names);
        if (QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    }
    return ToolbarIcon(picture);
}

// A value outside the enumerators matches no case and gives a null icon.
QIcon ToolbarIcon(Toolbar picture)
{
    switch (picture) {
    case Toolbar::AddFiles:
        return Draw(20, [](QPainter& p, qreal u) {
            Sheet(p, u);
            Note(p, u, QPointF(8 * u, 13 * u), 6 * u, Ink);
            Badge(p, u, Green, true);
        });
    case Toolbar::RemoveSelected:
        return Draw(20, [](QPainter& p, qreal u) {
            Sheet(p, u);
            Note(p, u, QPointF(8 * u, 13 * u), 6 * u, Ink);
            Badge(p, u, Red, false);
        });
    case Toolbar::Rename:
        return Draw(20, [](QPainter& p, qreal u) {
            p.setPen(QPen(Ink, 1.2 * u));
            p.setBrush(Paper);
            p.drawRoundedRect(QRectF(1.5 * u, 6 * u, 17 * u, 8 * u), 1.5 * u, 1.5 * u);
            p.setPen(QPen(Blue, 1.6 * u, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(4 * u, 10 * u), QPointF(10 * u, 10 * u));
            p.setPen(QPen(Ink, 1.4 * u, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(13 * u, 3.5 * u), QPointF(13 * u, 16.5 * u));
            p.drawLine(QPointF(11 * u, 3.5 * u), QPointF(15 * u, 3.5 * u));
            p.drawLine(QPointF(11 * u, 16.5 * u), QPointF(15 * u, 16.5 * u));
        });
    case Toolbar::Settings:
        return Draw(20, [](QPainter& p, qreal u) {
            QPainterPath gear;
            const QPointF c(10 * u, 10 * u);
            const int teeth = 8;
            // The circle is cut into 16 sectors of 22.5 degrees, with even ones at radius 8.5
            // (teeth) and odd ones at 6.5 (gaps). Each sector adds a point at its start and one
            // just short of its end, so the step between the radii is almost straight. The last
            // term turns the gear back by half a sector: sector 0 spans about -11.25 to 11.25
            // degrees, which centres a tooth on the right.
            for (int i = 0; i < teeth * 2; ++i) {
                const qreal r = (i % 2 == 0 ? 8.5 : 6.5) * u;
                for (int side = 0; side < 2; ++side) {
                    const qreal a = (i + side * 0.999) * M_PI / teeth - M_PI / (2 * teeth);
                    const QPointF pt(c.x() + r * qCos(a), c.y() + r * qSin(a));
                    if (i == 0 && side == 0)
                        gear.moveTo(pt);
                    else
                        gear.lineTo(pt);
                }
            }
            gear.closeSubpath();
            // A path fills by the odd-even rule unless told otherwise, so this inner circle
            // becomes a transparent hole.
            gear.addEllipse(c, 2.8 * u, 2.8 * u);
            p.setPen(QPen(Ink, 1.0 * u));
            p.setBrush(QColor(0x8A, 0x93, 0xA3));
            p.drawPath(gear);
        });
    case Toolbar::About:
        return Draw(20, [](QPainter& p, qreal u) {
            p.setPen(Qt::NoPen);
            p.setBrush(Blue);
            p.drawEllipse(QPointF(10 * u, 10 * u), 8.5 * u, 8.5 * u);
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(10 * u, 5.8 * u), 1.4 * u, 1.4 * u);
            p.drawRoundedRect(QRectF(8.8 * u, 8.5 * u, 2.4 * u, 7.5 * u), 0.8 * u, 0.8 * u);
        });
    case Toolbar::Play:
        return Draw(20, [](QPainter& p, qreal u) {
            // A green triangle pointing right, as on every player.
            QPainterPath triangle;
            triangle.moveTo(5 * u, 3 * u);
            triangle.lineTo(17 * u, 10 * u);
            triangle.lineTo(5 * u, 17 * u);
            triangle.closeSubpath();
            p.setPen(QPen(Ink, 1.0 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Green);
            p.drawPath(triangle);
        });
    case Toolbar::Undo:
        return Draw(20, [](QPainter& p, qreal u) {
            // An arrow that turns back on itself.
            QPainterPath path;
            path.moveTo(15.5 * u, 16 * u);
            path.cubicTo(18.5 * u, 10 * u, 14 * u, 5.5 * u, 9 * u, 6.5 * u);
            path.lineTo(6.5 * u, 6.5 * u);
            p.setPen(QPen(Blue, 2.4 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // drawPath would fill the open curve as if it were closed, so the brush has to be off
            // here.
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
            QPainterPath head;
            // The head's base at x = 7.5 overlaps the shaft, which ends at 6.5, so no gap shows
            // between them.
            head.moveTo(2 * u, 6.5 * u);
            head.lineTo(7.5 * u, 2.5 * u);
            head.lineTo(7.5 * u, 10.5 * u);
            head.closeSubpath();
            p.setPen(Qt::NoPen);
            p.setBrush(Blue);
            p.drawPath(head);
        });
    case Toolbar::ViewInformation:
        return Draw(20, [](QPainter& p, qreal u) {
            Sheet(p, u);
            p.setPen(QPen(Ink, 1.0 * u));
            // The text lines lie at y = 9, 11.5 and 14 units.
            for (int line = 0; line < 3; ++line)
                p.drawLine(QPointF(6 * u, (9 + 2.5 * line) * u),
                           QPointF(11 * u, (9 + 2.5 * line) * u));
            p.setPen(QPen(Amber, 2.0 * u, Qt::SolidLine, Qt::RoundCap));
            // The lens is partly transparent, so the ends of the text lines still show faintly
            // through it.
            p.setBrush(QColor(255, 255, 255, 200));
            p.drawEllipse(QPointF(12.5 * u, 12 * u), 3.6 * u, 3.6 * u);
            // The handle starts about 3.8 units from the lens centre, just outside the ring's
            // radius of 3.6.
            p.drawLine(QPointF(15.2 * u, 14.7 * u), QPointF(18.5 * u, 18 * u));
        });
    }
    return {};
}

QIcon RowIcon()
{
    return Draw(16, [](QPainter& p, qreal u) {
        p.setPen(QPen(Blue.darker(120), 1.0 * u));
        p.setBrush(QColor(0xE8, 0xF0, 0xFB));
        p.drawRoundedRect(QRectF(1.5 * u, 1.5 * u, 17 * u, 17 * u), 3 * u, 3 * u);
        Note(p, u, QPointF(8 * u, 14 * u), 8 * u, Blue.darker(120));
    });
}

QIcon StagedMark()
{
    for (const char* theirs : {"document-edit", "accessories-text-editor"}) {
        const QString name = QString::fromLatin1(theirs);
        if (QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    }
    // A pencil drawn from the lower left to the upper right.
    return Draw(16, [](QPainter& p, qreal u) {
        // The origin moves to the centre first, so the turn happens about the middle of the
        // picture. After -45 degrees the x axis points to the upper right: the tip at (-9, 0)
        // lands near (3.6, 16.4), the lower left.
        p.translate(10 * u, 10 * u);
        p.rotate(-45);
        p.setPen(QPen(Ink, 1.0 * u));
        p.setBrush(Amber);
        p.drawRect(QRectF(-5 * u, -2.2 * u, 11 * u, 4.4 * u));
        p.setBrush(Red.lighter(130));
        p.drawRect(QRectF(6 * u, -2.2 * u, 2.5 * u, 4.4 * u));
        QPainterPath tip;
        tip.moveTo(-5 * u, -2.2 * u);
        tip.lineTo(-9 * u, 0);
        tip.lineTo(-5 * u, 2.2 * u);
        tip.closeSubpath();
        p.setBrush(Paper);
        p.drawPath(tip);
    });
}

// An invalid colour means that the plan has no colour of its own for the text. Renamed gives it,
// and so do the outcomes that break out of the switch.
QColor PlanColour(Outcome state)
{
    switch (state) {
    case Outcome::Renamed: return {};
    case Outcome::Unchanged: return QColor(0x6B, 0x72, 0x80);
    case Outcome::Taken:
    case Outcome::Duplicate: return QColor(0xA8, 0x5D, 0x00);
    case Outcome::TooLong:
    case Outcome::Invalid:
    case Outcome::Unreadable:
    case Outcome::ReadOnly: return Red.darker(115);
    case Outcome::Skipped:
    case Outcome::Failed:
    case Outcome::Stopped: break;  // not foreseen by a plan
    }
    return {};
}

QIcon PlanMark(Outcome state)
{
    if (state == Outcome::Renamed)
        return {};
    // Three groups share the colours: grey for Unchanged, amber for a name clash, and red for what
    // remains, including outcomes that PlanColour leaves without a colour.
    const QColor colour = state == Outcome::Unchanged ? QColor(0x8A, 0x90, 0x9C)
                          : (state == Outcome::Taken || state == Outcome::Duplicate) ? Amber
                                                                                     : Red;
    // Both values are copied into the lambda, as the drawing happens after PlanMark has returned.
    return Draw(16, [state, colour](QPainter& p, qreal u) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(10 * u, 10 * u), 7 * u, 7 * u);
        p.setPen(QPen(Qt::white, 2.2 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        switch (state) {
        case Outcome::Unchanged:  // "="
            p.drawLine(QPointF(6.5 * u, 8 * u), QPointF(13.5 * u, 8 * u));
            p.drawLine(QPointF(6.5 * u, 12 * u), QPointF(13.5 * u, 12 * u));
            break;
        case Outcome::Taken:  // "!"
            p.drawLine(QPointF(10 * u, 5.5 * u), QPointF(10 * u, 11 * u));
            // A point takes the shape of the pen, here a round dot 2.2 units wide.
            p.drawPoint(QPointF(10 * u, 14.5 * u));
            break;
        case Outcome::Duplicate:  // two sheets
            // The brush still holds the disc's colour, so the second sheet hides the corner of the
            // first and seems to lie on top of it.
            p.drawRect(QRectF(6 * u, 6 * u, 5 * u, 5 * u));
            p.drawRect(QRectF(9 * u, 9 * u, 5 * u, 5 * u));
            break;
        case Outcome::TooLong:  // "..."
            for (int dot = 0; dot < 3; ++dot)
                p.drawPoint(QPointF((6.5 + 3.5 * dot) * u, 10 * u));
            break;
        case Outcome::Invalid:  // "x"
            p.drawLine(QPointF(7 * u, 7 * u), QPointF(13 * u, 13 * u));
            p.drawLine(QPointF(13 * u, 7 * u), QPointF(7 * u, 13 * u));
            break;
        case Outcome::ReadOnly:  // a padlock
            p.setBrush(Qt::NoBrush);
            // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so
            // this is the upper half of the ellipse. It ends at y = 8, and the pen's round ends
            // reach down to the body at y = 9.
            p.drawArc(QRectF(7.5 * u, 5 * u, 5 * u, 6 * u), 0, 180 * 16);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(6.5 * u, 9 * u, 7 * u, 5.5 * u));
            break;
        // Outcomes without a sign of their own, such as Unreadable, get the question mark.
        default:  // "?"
        {
            QPainterPath hook;
            hook.moveTo(7.5 * u, 7.5 * u);
            hook.cubicTo(7.5 * u, 4.5 * u, 12.5 * u, 4.5 * u, 12.5 * u, 7.5 * u);
            hook.cubicTo(12.5 * u, 9.5 * u, 10 * u, 9.5 * u, 10 * u, 11.5 * u);
            p.setBrush(Qt::NoBrush);
            p.drawPath(hook);
            p.drawPoint(QPointF(10 * u, 14.5 * u));
            break;
        }
        }
    });
}

QIcon WindowIcon()
{
    // Draw gives one size at two scales, so the engine is built directly here, with five sizes at
    // scale 1. The unit grows from 0.8 pixels at size 16 to 6.4 at size 128.
    return QIcon(new DrawnIconEngine([] {
        const Painting paint = [](QPainter& p, qreal u) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x3B, 0x42, 0x52));
            p.drawRoundedRect(QRectF(0.5 * u, 0.5 * u, 19 * u, 19 * u), 4 * u, 4 * u);
            p.setBrush(QColor(0xC8, 0x3C, 0x3C));
            p.drawRect(QRectF(0.5 * u, 14 * u, 19 * u, 2 * u));
            Note(p, u, QPointF(8 * u, 11.5 * u), 7.5 * u, Qt::white);
        };
        QIcon icon;
        for (int size : {16, 32, 48, 64, 128})
            icon.addPixmap(Render(size, 1, paint));
        return icon;
    }));
}

}  // namespace chiplore::icons
