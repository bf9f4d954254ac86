#include "kernel/document/kydLegacyDMDatabase.h"

#include "kernel/document/QtIOCompressor.h"

#include <QtCore/QIODevice>
#include <QtCore/QXmlStreamReader>

namespace kyd {

namespace {

constexpr int kNotReadable = 7;
constexpr int kInconsistent = 8;

} // namespace

int kydLegacyDMDatabase::read(QIODevice& device, int major, int minor, uint32_t startComponentId,
                              uint32_t startInstanceId, oxDMDatabase::ComponentTable& components,
                              oxDMDatabase::InstanceTable& instances, std::string* refusal)
{
    if (device.read(4).size() != 4)
        return kNotReadable;
    QtIOCompressor compressor(&device, 6, 65500);
    if (!compressor.open(QIODevice::ReadOnly))
        return kNotReadable;

    QXmlStreamReader reader(&compressor);
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("dmdb"))
        return kNotReadable;

    // Depth inside "layers" elements, whose children count as children of
    // "dmdb": a counter, not recursion, however deep they nest.
    int layers = 0;
    for (;;) {
        if (!reader.readNextStartElement()) {
            if (reader.hasError() || layers == 0)
                break;
            --layers;
            continue;
        }
        const QStringRef name = reader.name();
        bool ok = true;
        if (name == QLatin1String("components")) {
            ok = oxDMDatabase::ReadComponents(reader, components, startComponentId, major, minor);
        } else if (name == QLatin1String("instances")) {
            ok = oxDMDatabase::ReadInstances(reader, instances, startInstanceId, startComponentId, major, minor,
                                               refusal);
        } else if (name == QLatin1String("layers")) {
            ++layers;
        } else {
            // "files" too: a legacy document brings no list of converted
            // files, since its cache names are not those of this cache.
            reader.skipCurrentElement();
        }
        if (!ok)
            return reader.hasError() ? kNotReadable : kInconsistent;
    }
    if (reader.hasError())
        return kNotReadable;
    if (!oxDMDatabase::LinkInstancesToComponents(instances, components))
        return kInconsistent;
    return 0;
}

} // namespace kyd
