/*
 * Checks the library's message lookup by code and language. One test compares the English and
 * Russian texts of a table of codes, and the other covers lookups that must yield nothing, then
 * the limits of the caller's buffer. Both tables go through one helper that turns the filled
 * buffer into a string, so a failed lookup shows up there as an empty string. The tests share no
 * state and can run in either order.
 */
#include "telvex.h"

#include <gtest/gtest.h>

#include <string>

namespace {
std::u16string text(int32_t code, uint32_t lang) {
    char16_t buf[256];
    // The capacity is counted in char16_t units, not bytes, and includes room for the terminator.
    uint32_t n = TX_GetMessageText(code, lang, buf, 256);
    // Built from the returned length rather than up to the terminator, so a wrong count fails the
    // comparison too. With 0 the uninitialized buffer is never read.
    return std::u16string(buf, n);
}
} // namespace

TEST(MessageTable, EveryLibraryCodeHasBothTextsEndingInCrLf) {
    struct Case {
        // Values from 0x80000000 up do not fit int32_t, and braces reject the narrowing, so those
        // rows need the cast; 0x00040201 fits without one.
        int32_t code;
        // Both texts are stored without the line ending, which the loop appends. The match is
        // exact, down to the final period that only the Russian text of 0x80040305 has.
        const char16_t* english;
        const char16_t* russian;
    } cases[] = {
        {0x00040201, u"Operation canceled.", u"Операция отменена."},
        {0x00040202, u"Not found.", u"Не найдено."},
        {(int32_t)0x80040203, u"Port not exists.", u"Порт не существует."},
        {(int32_t)0x80040204, u"Port busy.", u"Порт занят."},
        {(int32_t)0x80040205, u"Error opening port.", u"Ошибка открытия порта."},
        {(int32_t)0x80040206, u"Communication error.", u"Ошибка передачи данных."},
        {(int32_t)0x80040207, u"Error configuring port.", u"Ошибка настройки порта."},
        {(int32_t)0x80040208, u"Failed to load FTD2XX.DLL.", u"Неудалось загрузить FTD2XX.DLL."},
        {(int32_t)0x80040209, u"Socket Error.", u"Ошибка сокета."},
        {(int32_t)0x8004020A, u"Object is closed from the outside.", u"Объект закрыт извне."},
        {(int32_t)0x8004020B, u"Not initialized function \"Initialize\".",
         u"Не проинициализировано функцией \"Initialize\"."},
        {(int32_t)0x80040301, u"Message is too large to send.",
         u"Слишком большое сообщение для отправки."},
        {(int32_t)0x80040303, u"No Answer.", u"Нет ответа."},
        {(int32_t)0x80040304, u"Bad Answer.", u"Нераспознанный ответ."},
        {(int32_t)0x80040305, u"Not the correct version of \"Kanlo.dll\"",
         u"Не правильная версия \"Kanlo.dll\"."},
        {(int32_t)0x80040306, u"Converter is busy.", u"Конвертер занят."},
        {(int32_t)0x80040307, u"Unknown error converter.", u"Неизвестная ошибка конвертера."},
        {(int32_t)0x8004030E, u"Converter not found (invalid address).",
         u"Конвертер не найден (неверный адрес)."},
        {(int32_t)0x8004030F, u"Controller not found (invalid address).",
         u"Контроллер не найден (неверный адрес)."},
        {(int32_t)0x80040310, u"Controller refused to command.",
         u"Контроллер отказал в выполнении команды."},
        {(int32_t)0x80040311, u"Bootloader not started.", u"Загрузчик не запустился."},
        {(int32_t)0x80040312, u"Filesize does not match the request.",
         u"Некорректный размер файла."},
        {(int32_t)0x80040313, u"Not found running firmware. Try restarting the device.",
         u"Не обнаружен старт прошивки. Попробуйте перезагрузить устройство."},
        {(int32_t)0x80040314, u"Not compatible for this device.",
         u"Не подходит для этого устройства."},
        {(int32_t)0x80040315, u"Not suitable for this device number.",
         u"Не подходит для этого номера устройства."},
        {(int32_t)0x80040316, u"Too large data firmware can be a mistake.",
         u"Слишком большой размер данных прошивки."},
        {(int32_t)0x80040317, u"Violated the sequence data.",
         u"Некорректная последовательность данных."},
        {(int32_t)0x80040318, u"Compromise data integrity.", u"Компромисс целостности данных."},
    };
    for (const auto& c : cases) {
        // A failure prints the code as signed decimal: 0x80040203 appears as -2147220989.
        EXPECT_EQ(text(c.code, TX_LANG_ENGLISH), std::u16string(c.english) + u"\r\n") << c.code;
        EXPECT_EQ(text(c.code, TX_LANG_RUSSIAN), std::u16string(c.russian) + u"\r\n") << c.code;
    }
}

TEST(MessageTable, LookupsWithoutATextFail) {
    struct Case {
        const char* what;
        int32_t code;
        // The last row uses a code that does have a text, so only its language can make it fail.
        uint32_t lang;
    } cases[] = {
        {"buffer-too-small code has no text", (int32_t)0x8004020C, TX_LANG_ENGLISH},
        {"... in Russian either", (int32_t)0x8004020C, TX_LANG_RUSSIAN},
        {"standard codes come from the system", TX_E_INVALIDARG, TX_LANG_ENGLISH},
        {"port library's own codes", (int32_t)0x80041234, TX_LANG_ENGLISH},
        {"unknown language", TX_E_NO_ANSWER, 1031},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(text(c.code, c.lang).empty()) << c.what;
    char16_t small[5];
    EXPECT_EQ(TX_GetMessageText(TX_E_NO_ANSWER, TX_LANG_ENGLISH, small, 5), 0u);
    // A capacity of 100 would be ample, so the null buffer alone causes the 0.
    EXPECT_EQ(TX_GetMessageText(TX_E_NO_ANSWER, TX_LANG_ENGLISH, nullptr, 100), 0u);
    char16_t exact[10 + 2 + 1]; // "No Answer.", CR LF, terminator
    // The full 13 units suffice, and the result, 10 + 2 = 12, leaves out the terminator.
    EXPECT_EQ(TX_GetMessageText(TX_E_NO_ANSWER, TX_LANG_ENGLISH, exact, 13), 12u);
    // Twelve units hold the characters but not the terminator: the call returns 0 rather than a
    // shortened length.
    EXPECT_EQ(TX_GetMessageText(TX_E_NO_ANSWER, TX_LANG_ENGLISH, exact, 12), 0u);
}
