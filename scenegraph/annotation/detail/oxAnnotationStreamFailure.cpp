#include "scenegraph/annotation/detail/oxAnnotationStreamFailure.h"

#include "scenegraph/stream/oxBaseStream.h"

namespace ox::annotation::detail {

void markStreamFailed(oxBaseStream& stream)
{
    stream.setStreamError();
    // The stream offers no public way to fail a read other than a count
    // check: a negative count is one it always refuses.
    stream.CheckRemaining(-1, 1);
}

} // namespace ox::annotation::detail
