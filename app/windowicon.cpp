#include "windowicon.h"

#include <QImageReader>
#include <QPixmap>

QList<int> WindowIcon::sizes()
{
    // X11 takes every size an icon has; these are the ones it draws a
    // scalable icon at, and Windows' small and large icons at 100 % and 200 %.
    return {16, 32, 64, 128};
}

QIcon WindowIcon::make()
{
    // The pictures live in this library, for the register and its tests alike.
    Q_INIT_RESOURCE(lumora_pos);
    QIcon icon;
    for (int size : sizes()) {
        // With the format named, Qt reads the file with its own PNG decoder;
        // left to guess, it loads every image format plugin to ask them first.
        QImageReader reader(QStringLiteral(":/icons/lumora-pos-%1.png").arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}
