/*
 * A flashing library for the tests: it programs nothing and follows the script in the image file it is
 * given, one command per line:
 *   size N          the size callback
 *   offset N        the offset callback
 *   text WORDS      the text callback with the format "%s\n" (the line feed must be dropped)
 *   burst N         N calls of the rate-limited callback, "chatter %d"
 *   wait MS         sleeps
 *   ask WORDS       the question callback; then the text "answer %d"
 *   args FILE       writes Program's arguments to FILE, one per line
 *   hang            sleeps until killed
 *   return N        Program returns N (the end of the script returns 0)
 * Built three times: with every export, without the optional ones (FAKE_NO_OPTIONAL) and without Clean
 * (FAKE_NO_CLEAN).
 */
#include "flashing/FlashLibrary.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static SarloFlashTextOut g_text;
static SarloFlashTextOut g_limited;
static SarloFlashSizeOut g_size;
static SarloFlashOffsetOut g_offset;
static SarloFlashAnswer g_answer;

static void Sleep(long ms)
{
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
}

int32_t Program(const char* image, int32_t boardCode, int32_t arg3, uint16_t arg4, int32_t arg5, int32_t arg6,
                int32_t arg7, int32_t arg8, int32_t arg9, int32_t arg10, int32_t arg11, int32_t uart0,
                int32_t uart1, int32_t uart2, int32_t uart3, const char* uartBaudText, int32_t uart5,
                int32_t uart6, int32_t uart7, uint16_t arg20, uint16_t arg21, uint16_t arg22, int32_t arg23,
                int32_t hosted, int32_t arg25, const char* portPath)
{
    FILE* script = fopen(image, "r");
    char line[1024];
    if (script == NULL)
    {
        g_text("cannot open %s\n", image);
        return 9;
    }
    while (fgets(line, sizeof line, script) != NULL)
    {
        char* arg = strchr(line, ' ');
        line[strcspn(line, "\n")] = '\0';
        if (arg != NULL)
            *arg++ = '\0';
        else
            arg = line + strlen(line);
        if (strcmp(line, "size") == 0)
            g_size(atoi(arg));
        else if (strcmp(line, "offset") == 0)
            g_offset(atoi(arg));
        else if (strcmp(line, "text") == 0)
            g_text("%s\n", arg);
        else if (strcmp(line, "burst") == 0)
        {
            for (int i = 1; i <= atoi(arg) && g_limited != NULL; ++i)
                g_limited("chatter %d", i);
        }
        else if (strcmp(line, "wait") == 0)
            Sleep(atol(arg));
        else if (strcmp(line, "ask") == 0 && g_answer != NULL)
            g_text("answer %d", g_answer(arg, "Question"));
        else if (strcmp(line, "args") == 0)
        {
            FILE* out = fopen(arg, "w");
            if (out != NULL)
            {
                fprintf(out, "%s\n%d\n%d\n%u\n%d\n%d\n%d\n%d\n%d\n%d\n%d\n%d\n%d\n%d\n%d\n%s\n%d\n%d\n%d\n%u\n%u\n%u\n%d\n%d\n%d\n%s\n",
                        image, boardCode, arg3, arg4, arg5, arg6, arg7, arg8, arg9, arg10, arg11, uart0, uart1,
                        uart2, uart3, uartBaudText != NULL ? uartBaudText : "(none)", uart5, uart6, uart7, arg20,
                        arg21, arg22, arg23, hosted, arg25, portPath);
                fclose(out);
            }
        }
        else if (strcmp(line, "hang") == 0)
            for (;;)
                Sleep(1000);
        else if (strcmp(line, "return") == 0)
        {
            fclose(script);
            return atoi(arg);
        }
    }
    fclose(script);
    return 0;
}

#ifndef FAKE_NO_CLEAN
void Clean(void) {}
#endif
void SetTextOutCallback(SarloFlashTextOut callback) { g_text = callback; }
void SetFlashSizeCallback(SarloFlashSizeOut callback) { g_size = callback; }
void SetFlashOffsetCallback(SarloFlashOffsetOut callback) { g_offset = callback; }
#ifndef FAKE_NO_OPTIONAL
void SetTextOutCallback2(SarloFlashTextOut callback) { (void)callback; }
void SetTextOutCallback3(SarloFlashTextOut callback) { g_limited = callback; }
void SetFlashAnswerOkOrCancel(SarloFlashAnswer callback) { g_answer = callback; }
#endif
