// The printer driver entry points of the virtual printer, forwarded to its one instance.
#define INKORA_DRIVER_EXPORTS
#include "VirtualPrinter.h"
#include "engine/DriverApi.h"

using inkora::CVirtualPrinter;

extern "C" {
// Each entry below returns the instance's result unchanged, so the status codes the engine sees
// are those of CVirtualPrinter's members.
int InitPrinter(int arg) {
    return CVirtualPrinter::Instance().InitPrinter(arg);
}
// The C interface passes the header as an untyped pointer; here it is reinterpreted as bytes, and
// arg is passed along as it came.
int StartPrint(const void* header, int arg) {
    return CVirtualPrinter::Instance().StartPrint(static_cast<const unsigned char*>(header), arg);
}
int WriteRipData(const unsigned char* line, int length) {
    return CVirtualPrinter::Instance().WriteRipData(line, length);
}
int SkipLines(int count) {
    return CVirtualPrinter::Instance().SkipLines(count);
}
// PausePrint, ResumePrint and AbortPrint map onto the shorter member names Pause, Resume and
// Abort.
int PausePrint(void) {
    return CVirtualPrinter::Instance().Pause();
}
int ResumePrint(void) {
    return CVirtualPrinter::Instance().Resume();
}
int AbortPrint(void) {
    return CVirtualPrinter::Instance().Abort();
}
int EndRipData(void) {
    return CVirtualPrinter::Instance().EndRipData();
}
// The correction is passed through without any check here, as is the one in ChangeBidData.
int ChangeFeedingData(int correction) {
    return CVirtualPrinter::Instance().ChangeFeedingData(correction);
}
int GetCurrentPass(void) {
    return CVirtualPrinter::Instance().GetCurrentPass();
}
int ChangeBidData(int correction) {
    return CVirtualPrinter::Instance().ChangeBidData(correction);
}
int GetCurrentInkmode(void) {
    return CVirtualPrinter::Instance().GetCurrentInkmode();
}
}
