// Feeds arbitrary bytes to the BMP reader as a file: it must refuse or load without faulting, and what it
// loads must be as large as it says.
#include "document/BmpImage.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A file in memory, read through its /proc path as the reader reads any file.
    const int fd = ::memfd_create("bmp", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, data, size) != ssize_t(size))
        std::abort();
    const auto image = inkora::CBmpImage::Load("/proc/self/fd/" + std::to_string(fd));
    ::close(fd);
    if (image) {
        if (image->Data().size() != std::size_t(image->Width()) * image->Height() * 3)
            std::abort();
        if (image->Width() > 0 && image->Height() > 0)
            (void)image->Pixel(image->Width() - 1, image->Height() - 1);
    }
    return 0;
}
