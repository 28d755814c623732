#include "platform/ui/UIImage.h"

#include <QFile>
#include <QPainter>
#include <QPixmapCache>

QString UIImage::pathNamed(const QString &name)
{
    if (name.isEmpty())
        return {};
    QString base = name;
    QStringList candidates;
    for (const QString &ext : {QStringLiteral(".png"), QStringLiteral(".svg")}) {
        if (base.endsWith(ext, Qt::CaseInsensitive)) {
            candidates << base;
            base.chop(ext.size());
        }
    }
    candidates << base + QStringLiteral(".svg") << base + QStringLiteral(".png");
    for (const QString &candidate : std::as_const(candidates)) {
        const QString path = QStringLiteral(":/images/") + candidate;
        if (QFile::exists(path))
            return path;
    }
    return {};
}

QPixmap UIImage::named(const QString &name)
{
    const QString path = pathNamed(name);
    if (path.isEmpty())
        return {};
    return QPixmap(path);
}

QPixmap UIImage::tinted(const QString &name, const QColor &color)
{
    // One pixmap per image and colour: icons made from it then share the
    // entries Qt caches per pixmap, where a new pixmap for every bar button
    // would leave entries behind each time a screen is shown.
    const QString key = QStringLiteral("zuvel-tinted:") + name + u':' + QString::number(color.rgba(), 16);
    QPixmap image;
    if (QPixmapCache::find(key, &image))
        return image;
    image = named(name);
    if (image.isNull())
        return image;
    {
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    QPixmapCache::insert(key, image);
    return image;
}
