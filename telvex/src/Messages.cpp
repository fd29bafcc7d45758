/*
 * Looks up the English or Russian text of a result code in a table fixed at compile time. The
 * caller gets a view of a string literal, so nothing is allocated or freed and the text outlives
 * the call. There is no shared state to change, so calls need no lock or order. An empty view is
 * the one sign of failure, for an unknown code and an unknown language alike.
 */
#include "Messages.h"

#include "telvex.h"

namespace telvex {
namespace {

struct Entry {
    // Both texts must be set in each entry: messageText turns the chosen pointer into a view,
    // which reads up to the terminator and cannot take a null pointer.
    std::int32_t code;
    const char16_t* english;
    const char16_t* russian;
};

// 0x8004020C (a text that does not fit the caller's buffer) deliberately has no entry.
constexpr Entry kMessages[] = {
    {TX_S_CANCELLED, u"Operation canceled.", u"Операция отменена."},
    {TX_S_NOT_FOUND, u"Not found.", u"Не найдено."},
    {TX_E_PORT_NOT_EXISTS, u"Port not exists.", u"Порт не существует."},
    {TX_E_PORT_BUSY, u"Port busy.", u"Порт занят."},
    {TX_E_PORT_OPEN, u"Error opening port.", u"Ошибка открытия порта."},
    {TX_E_COMMUNICATION, u"Communication error.", u"Ошибка передачи данных."},
    {TX_E_PORT_CONFIG, u"Error configuring port.", u"Ошибка настройки порта."},
    {TX_E_FTD2XX, u"Failed to load FTD2XX.DLL.", u"Неудалось загрузить FTD2XX.DLL."},
    {TX_E_SOCKET, u"Socket Error.", u"Ошибка сокета."},
    {TX_E_CLOSED_OUTSIDE, u"Object is closed from the outside.", u"Объект закрыт извне."},
    {TX_E_NOT_INITIALIZED, u"Not initialized function \"Initialize\".",
     u"Не проинициализировано функцией \"Initialize\"."},
    {TX_E_MESSAGE_TOO_LARGE, u"Message is too large to send.",
     u"Слишком большое сообщение для отправки."},
    {TX_E_NO_ANSWER, u"No Answer.", u"Нет ответа."},
    {TX_E_BAD_ANSWER, u"Bad Answer.", u"Нераспознанный ответ."},
    {TX_E_KANLO_VERSION, u"Not the correct version of \"Kanlo.dll\"",
     u"Не правильная версия \"Kanlo.dll\"."},
    {TX_E_CVT_BUSY, u"Converter is busy.", u"Конвертер занят."},
    {TX_E_CVT_UNKNOWN, u"Unknown error converter.", u"Неизвестная ошибка конвертера."},
    {TX_E_CVT_NOT_FOUND, u"Converter not found (invalid address).",
     u"Конвертер не найден (неверный адрес)."},
    {TX_E_CTR_NOT_FOUND, u"Controller not found (invalid address).",
     u"Контроллер не найден (неверный адрес)."},
    {TX_E_CTR_REFUSED, u"Controller refused to command.",
     u"Контроллер отказал в выполнении команды."},
    {TX_E_BOOTLOADER, u"Bootloader not started.", u"Загрузчик не запустился."},
    {TX_E_FILESIZE, u"Filesize does not match the request.", u"Некорректный размер файла."},
    {TX_E_NO_FIRMWARE_START, u"Not found running firmware. Try restarting the device.",
     u"Не обнаружен старт прошивки. Попробуйте перезагрузить устройство."},
    {TX_E_NOT_COMPATIBLE, u"Not compatible for this device.", u"Не подходит для этого устройства."},
    {TX_E_WRONG_DEVICE_NUMBER, u"Not suitable for this device number.",
     u"Не подходит для этого номера устройства."},
    {TX_E_FIRMWARE_TOO_LARGE, u"Too large data firmware can be a mistake.",
     u"Слишком большой размер данных прошивки."},
    {TX_E_SEQUENCE, u"Violated the sequence data.", u"Некорректная последовательность данных."},
    {TX_E_INTEGRITY, u"Compromise data integrity.", u"Компромисс целостности данных."},
};

} // namespace

std::u16string_view messageText(std::int32_t code, std::uint32_t language) {
    // Tested first because the choice below takes whatever is not English as Russian.
    if (language != TX_LANG_ENGLISH && language != TX_LANG_RUSSIAN)
        return {};
    // A plain walk, so entries may stand in any order; if a code were entered twice, the first
    // entry would win.
    for (const auto& e : kMessages)
        if (e.code == code)
            return language == TX_LANG_ENGLISH ? e.english : e.russian;
    // The caller has to provide its own text for a code without an entry.
    return {};
}

} // namespace telvex
