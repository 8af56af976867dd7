/*
 * The interface of a flashing library: what the workbench's "Program Firmware" dialog needs from the
 * library that writes a firmware image into an evaluation board over a serial port.
 *
 * For library writers:
 * - Build the library as a shared object named "libvsdsp.so" against this header (C calling
 *   convention, exported names exactly as below) and put it in the "VSFlash" folder beside the
 *   workbench program. The workbench ships no library of its own.
 * - The workbench never loads the library into its own process: a small runner program of ours
 *   (sarlo-flash-runner) loads it, makes the "VSFlash" folder its current directory, registers the
 *   callbacks and calls Program on its main thread. Every callback is called on that same thread.
 * - Abort ends the runner process at once (SIGKILL): Program may be stopped at any instruction, so the
 *   library must not rely on Clean being called; the kernel releases the port and the memory. Clean is
 *   still looked up and required, so one library serves both ways of being driven.
 * - Required exports: Program, Clean, SetTextOutCallback, SetFlashSizeCallback, SetFlashOffsetCallback.
 *   Optional: SetTextOutCallback2, SetTextOutCallback3, SetFlashAnswerOkOrCancel.
 */
#ifndef SARLO_FLASH_LIBRARY_H
#define SARLO_FLASH_LIBRARY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A text for the dialog's log box, printf-style. Line feeds in the format are dropped; carriage
   returns stay. */
typedef void (*SarloFlashTextOut)(const char* format, ...);
/* The total amount of work: the progress bar's range becomes 0 to size. */
typedef void (*SarloFlashSizeOut)(int32_t size);
/* Work done since the last call; the progress bar moves by it. 0 resets the bar to an empty range. */
typedef void (*SarloFlashOffsetOut)(int32_t increment);
/* A question with OK and Cancel buttons; 1 for OK, 0 otherwise. */
typedef int32_t (*SarloFlashAnswer)(const char* text, const char* caption);

/*
 * Programs the image; returns 0 for success. Runs the whole programming before it returns.
 * The values the workbench passes, by board (board 0 "Tk5024 (BB Tk2260)", 1 "Tk1140", 2 "Tk1140 hosted"):
 *   image        the firmware file's path
 *   boardCode    4 for board 0, 5 for boards 1 and 2
 *   arg3         3 for board 0, 0 otherwise
 *   arg4         15
 *   arg5         0
 *   arg6         1024
 *   arg7         0x300000 for board 0, -1 for boards 1 and 2
 *   arg8..arg10  -1
 *   arg11        0
 *   uart0..uart7 the UART block: uart0 85 (board 0) or -1; uart1 1; uart2 the port number (the digits
 *                at the end of the port's device name, "ttyUSB3" gives 3); uart3 0; uart5 0;
 *                uart6 32735 (board 0) or 19200; uart7 115200
 *   uartBaudText NULL for board 0, "19200" for boards 1 and 2 (a separate pointer: no pointer is
 *                carried in a 32-bit word)
 *   arg20..arg22 0
 *   arg23        0
 *   hosted       1 for board 2, else 0
 *   arg25        -1
 *   portPath     the serial port's device path ("/dev/ttyUSB3"): open this one
 */
typedef int32_t (*SarloFlashProgram)(const char* image, int32_t boardCode, int32_t arg3, uint16_t arg4,
                                     int32_t arg5, int32_t arg6, int32_t arg7, int32_t arg8, int32_t arg9,
                                     int32_t arg10, int32_t arg11, int32_t uart0, int32_t uart1,
                                     int32_t uart2, int32_t uart3, const char* uartBaudText, int32_t uart5,
                                     int32_t uart6, int32_t uart7, uint16_t arg20, uint16_t arg21,
                                     uint16_t arg22, int32_t arg23, int32_t hosted, int32_t arg25,
                                     const char* portPath);

int32_t Program(const char* image, int32_t boardCode, int32_t arg3, uint16_t arg4, int32_t arg5,
                int32_t arg6, int32_t arg7, int32_t arg8, int32_t arg9, int32_t arg10, int32_t arg11,
                int32_t uart0, int32_t uart1, int32_t uart2, int32_t uart3, const char* uartBaudText,
                int32_t uart5, int32_t uart6, int32_t uart7, uint16_t arg20, uint16_t arg21,
                uint16_t arg22, int32_t arg23, int32_t hosted, int32_t arg25, const char* portPath);
void Clean(void);
void SetTextOutCallback(SarloFlashTextOut callback);
void SetTextOutCallback2(SarloFlashTextOut callback); /* the workbench passes one that does nothing */
void SetTextOutCallback3(SarloFlashTextOut callback); /* rate-limited: may be called many times a second */
void SetFlashSizeCallback(SarloFlashSizeOut callback);
void SetFlashOffsetCallback(SarloFlashOffsetOut callback);
void SetFlashAnswerOkOrCancel(SarloFlashAnswer callback);

#ifdef __cplusplus
}
#endif

#endif
