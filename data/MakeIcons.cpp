// Build-time tool: writes the one icon design (nolvzip.xpm, compiled in as
// the program does) at each size a menu asks for, as <size>.png files.
#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>

#include "nolvzip.xpm"

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER SIZE...\n", argv[0]);
        return 2;
    }
    const QImage design = QImage(nolvzip_xpm).convertToFormat(QImage::Format_ARGB32);
    if (design.isNull()) {
        std::fprintf(stderr, "%s: the icon design does not load\n", argv[0]);
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size <= 0) {
            std::fprintf(stderr, "%s: bad size %s\n", argv[0], argv[i]);
            return 2;
        }
        // Whole multiples keep the pixel drawing sharp; other sizes are smoothed.
        const Qt::TransformationMode mode
            = size % design.width() == 0 ? Qt::FastTransformation : Qt::SmoothTransformation;
        const QImage icon = design.scaled(size, size, Qt::IgnoreAspectRatio, mode);
        const QString path = QString::fromLocal8Bit(argv[1]) + "/" + QString::number(size) + ".png";
        if (!icon.save(path, "PNG")) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(path));
            return 1;
        }
    }
    return 0;
}
