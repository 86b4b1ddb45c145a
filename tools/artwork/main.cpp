// Draws the interface's pictures at build time: icons from the SVG sources in res/icons (glyphs
// recoloured, colour icons as drawn, glyphs on rounded tiles), the quality bars and the nine-part
// shadow image of the window frame and popups.
//
//   artwork glyph  SVG OUT.png SIZE COLOR        one-colour glyph
//   artwork full   SVG OUT.png SIZE              colour icon as drawn
//   artwork tile   SVG OUT.png SIZE BG FG        glyph in colour FG on a rounded square of colour BG
//   artwork disc   SVG OUT.png SIZE BG FG        the same on a circle
//   artwork bars   OUT.png WIDTH HEIGHT LEVEL ON OFF   three quality bars, LEVEL of them lit
//   artwork shadow OUT.png SCALE                 soft grey shadow of a rounded rectangle (nine-part)

#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTextStream>

#include <cmath>
#include <vector>

namespace {

int fail(const QString& text) {
    QTextStream(stderr) << "artwork: " << text << "\n";
    return 1;
}

QImage canvas(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Breeze glyphs take their colour from a style sheet class and "currentColor"; both become color.
QByteArray recoloured(QByteArray svg, const QColor& color) {
    const QByteArray name = color.name(QColor::HexRgb).toLatin1();
    svg.replace("currentColor", name);
    QString text = QString::fromUtf8(svg);
    text.replace(QRegularExpression(QStringLiteral("color:\\s*#[0-9a-fA-F]{3,6}")),
                 QStringLiteral("color:") + QString::fromLatin1(name));
    text.replace(QRegularExpression(QStringLiteral("(fill|stroke):\\s*#[0-9a-fA-F]{3,6}")),
                 QStringLiteral("\\1:") + QString::fromLatin1(name));
    text.replace(QRegularExpression(QStringLiteral("(fill|stroke)=\"#[0-9a-fA-F]{3,6}\"")),
                 QStringLiteral("\\1=\"") + QString::fromLatin1(name) + QStringLiteral("\""));
    return text.toUtf8();
}

bool render(const QByteArray& svg, QPainter& painter, const QRectF& target) {
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) {
        return false;
    }
    renderer.render(&painter, target);
    return true;
}

bool readSvg(const QString& path, QByteArray& svg) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    svg = file.readAll();
    return true;
}

int drawIcon(const QString& mode, const QStringList& args) {
    if (args.size() < 3) {
        return fail(QStringLiteral("%1 needs SVG OUT SIZE").arg(mode));
    }
    QByteArray svg;
    if (!readSvg(args[0], svg)) {
        return fail(QStringLiteral("cannot read ") + args[0]);
    }
    const int size = args[2].toInt();
    QImage image = canvas(size, size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    bool ok = false;
    if (mode == QLatin1String("glyph") && args.size() >= 4) {
        ok = render(recoloured(svg, QColor(args[3])), painter, QRectF(0, 0, size, size));
    } else if (mode == QLatin1String("full")) {
        ok = render(svg, painter, QRectF(0, 0, size, size));
    } else if ((mode == QLatin1String("tile") || mode == QLatin1String("disc")) && args.size() >= 5) {
        const bool disc = mode == QLatin1String("disc");
        const qreal radius = disc ? size / 2.0 : size * 0.22;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(args[3]));
        painter.drawRoundedRect(QRectF(0, 0, size, size), radius, radius);
        const qreal inset = size * (disc ? 0.25 : 0.16);
        ok = render(recoloured(svg, QColor(args[4])), painter,
                    QRectF(inset, inset, size - 2 * inset, size - 2 * inset));
    } else {
        return fail(QStringLiteral("bad arguments for ") + mode);
    }
    painter.end();
    if (!ok) {
        return fail(QStringLiteral("cannot draw ") + args[0]);
    }
    return image.save(args[1], "PNG") ? 0 : fail(QStringLiteral("cannot write ") + args[1]);
}

int drawBars(const QStringList& args) {
    if (args.size() < 6) {
        return fail(QStringLiteral("bars needs OUT WIDTH HEIGHT LEVEL ON OFF"));
    }
    const int width = args[1].toInt();
    const int height = args[2].toInt();
    const int level = args[3].toInt();
    QImage image = canvas(width, height);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal gap = width * 0.12;
    const qreal bar = (width - 2 * gap) / 3;
    for (int i = 0; i < 3; ++i) {
        const qreal barHeight = height * (i + 1) / 3.0;
        painter.setBrush(QColor(i < level ? args[4] : args[5]));
        painter.drawRoundedRect(QRectF(i * (bar + gap), height - barHeight, bar, barHeight), bar * 0.2,
                                bar * 0.2);
    }
    painter.end();
    return image.save(args[0], "PNG") ? 0 : fail(QStringLiteral("cannot write ") + args[0]);
}

// A rounded rectangle blurred by three box blurs (close to a Gaussian); the middle rows and columns
// are plain, so the image stretches as a nine-part border of kShadowBorder * scale.
constexpr int kShadowBorder = 24;
constexpr int kShadowRadius = 10;

void boxBlur(std::vector<float>& alpha, int width, int height, int radius) {
    std::vector<float> out(alpha.size());
    for (int pass = 0; pass < 2; ++pass) {
        const bool rows = pass == 0;
        const int lines = rows ? height : width;
        const int length = rows ? width : height;
        for (int line = 0; line < lines; ++line) {
            for (int i = 0; i < length; ++i) {
                float sum = 0;
                for (int k = -radius; k <= radius; ++k) {
                    const int j = std::min(std::max(i + k, 0), length - 1);
                    sum += rows ? alpha[line * width + j] : alpha[j * width + line];
                }
                (rows ? out[line * width + i] : out[i * width + line]) = sum / (2 * radius + 1);
            }
        }
        alpha.swap(out);
    }
}

int drawShadow(const QStringList& args) {
    if (args.size() < 2) {
        return fail(QStringLiteral("shadow needs OUT SCALE"));
    }
    const int scale = std::max(1, args[1].toInt());
    const int border = kShadowBorder * scale;
    const int size = 2 * border + 4 * scale;
    QImage shape = canvas(size, size);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        const qreal inset = border - kShadowRadius * scale;
        painter.drawRoundedRect(QRectF(inset, inset + scale, size - 2 * inset, size - 2 * inset),
                                kShadowRadius * scale, kShadowRadius * scale);
    }
    std::vector<float> alpha(static_cast<size_t>(size * size));
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            alpha[y * size + x] = qAlpha(shape.pixel(x, y)) / 255.0f;
        }
    }
    for (int i = 0; i < 3; ++i) {
        boxBlur(alpha, size, size, 3 * scale);
    }
    QImage image = canvas(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const int a = static_cast<int>(std::lround(alpha[y * size + x] * 0.45f * 255));
            image.setPixel(x, y, qPremultiply(qRgba(60, 60, 70, a)));
        }
    }
    return image.save(args[0], "PNG") ? 0 : fail(QStringLiteral("cannot write ") + args[0]);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        return fail(QStringLiteral("usage: artwork glyph|full|tile|disc|bars|shadow ..."));
    }
    const QString mode = args.takeFirst();
    if (mode == QLatin1String("bars")) {
        return drawBars(args);
    }
    if (mode == QLatin1String("shadow")) {
        return drawShadow(args);
    }
    return drawIcon(mode, args);
}
