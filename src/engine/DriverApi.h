/*
 * The printer driver library ABI: the entry points a printer library, its setting library and its cutter
 * library export, with C linkage. Shared by the engine, which loads the libraries by absolute path, and by
 * the virtual printer. int is 32 bits; every entry point returns a 32-bit int.
 *
 * Libraries of one machine type live in its work folder:
 *   printer driver   <work folder>/<PrinterDll>.so         (the eight printer entry points, the four
 *                                                           correction entry points)
 *   setting library  <work folder>/<PrinterSettingDll>.so  (SettingDialog)
 *   cutter library   <work folder>/KWTCut.so               (WritePrnData)
 *
 * Call order for one printed run, all from one thread:
 *   InitPrinter(1)                       0 = refused: the job is not printed
 *   StartPrint(&header, 0)               0 = refused: the job is not printed. header is the 48-byte header
 *                                        of the job as the printer sees it (tiling and copies applied)
 *   then for each raster line either
 *     WriteRipData(line, length)         one line record: color planes of byteperline bytes each, in plane
 *                                        order; negative = failure, the job ends (EndRipData follows)
 *   or, for a run of blank lines, one
 *     SkipLines(count)                   before the next non-blank line; trailing blank lines are never sent
 *   PausePrint() / ResumePrint()         between lines, while the operator holds the job
 *   AbortPrint()                         on cancel, just before EndRipData
 *   EndRipData()                         last call of every run that StartPrint accepted
 * The results of SkipLines, PausePrint, ResumePrint, AbortPrint and EndRipData are ignored.
 *
 * A printer library lacking any of the eight entry points above is not loadable. The print control bar
 * loads the same library a second time during a job, from another thread, for the corrections:
 *   ChangeFeedingData(correction)        the feed correction now in force (the edit's value, not a step
 *                                        added to the last one); result ignored
 *   GetCurrentPass()                     current pass number
 *   ChangeBidData(correction)            the bidirectional correction now in force; result ignored
 *   GetCurrentInkmode()                  must exist; not called
 *
 * Cutter library: WritePrnData(data, count) receives cut data in pieces; the last call has count 0.
 * Setting library: SettingDialog(parent) shows the printer's settings dialog; parent is the main window as
 * a QWidget* or NULL; the result is handed back to the caller.
 */
#ifndef INKORA_DRIVER_API_H
#define INKORA_DRIVER_API_H

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*InitPrinterFn)(int);
typedef int (*StartPrintFn)(const void* header, int);
typedef int (*WriteRipDataFn)(const unsigned char* line, int length);
typedef int (*SkipLinesFn)(int count);
typedef int (*PausePrintFn)(void);
typedef int (*ResumePrintFn)(void);
typedef int (*AbortPrintFn)(void);
typedef int (*EndRipDataFn)(void);
typedef int (*ChangeFeedingDataFn)(int);
typedef int (*GetCurrentPassFn)(void);
typedef int (*ChangeBidDataFn)(int);
typedef int (*GetCurrentInkmodeFn)(void);
typedef int (*WritePrnDataFn)(const unsigned char* data, int count);
typedef int (*SettingDialogFn)(void* parent);

#ifdef INKORA_DRIVER_EXPORTS
#define INKORA_DRIVER_ENTRY __attribute__((visibility("default")))

INKORA_DRIVER_ENTRY int InitPrinter(int);
INKORA_DRIVER_ENTRY int StartPrint(const void* header, int);
INKORA_DRIVER_ENTRY int WriteRipData(const unsigned char* line, int length);
INKORA_DRIVER_ENTRY int SkipLines(int count);
INKORA_DRIVER_ENTRY int PausePrint(void);
INKORA_DRIVER_ENTRY int ResumePrint(void);
INKORA_DRIVER_ENTRY int AbortPrint(void);
INKORA_DRIVER_ENTRY int EndRipData(void);
INKORA_DRIVER_ENTRY int ChangeFeedingData(int);
INKORA_DRIVER_ENTRY int GetCurrentPass(void);
INKORA_DRIVER_ENTRY int ChangeBidData(int);
INKORA_DRIVER_ENTRY int GetCurrentInkmode(void);
INKORA_DRIVER_ENTRY int WritePrnData(const unsigned char* data, int count);
INKORA_DRIVER_ENTRY int SettingDialog(void* parent);
#endif

#ifdef __cplusplus
}
#endif

#endif /* INKORA_DRIVER_API_H */
