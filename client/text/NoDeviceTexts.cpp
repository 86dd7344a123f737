/*
 * Chooses the no-device title and message by language from texts built into the program, so that
 * they need no language file.
 */
#include "client/text/NoDeviceTexts.h"

NoDeviceTexts NoDeviceTextsFor(UiLanguage language) noexcept {
    switch (language) {
        case UiLanguage::Chinese:
            return {L"未发现设备", L"未发现设备,请检查设备是否插入!"};
        case UiLanguage::Japanese:
            return {L"機器が見つかりません", L"機器が見つかりません。機器を接続してください。"};
        case UiLanguage::German:
            return {L"Kein Gerät gefunden", L"Kein Gerät gefunden, bitte zuerst mit Gerät verbinden"};
        case UiLanguage::French:
            return {L"Aucun appareil trouvé", L"Aucun appareil n'a été trouvé, veuillez connecter un appareil."};
        case UiLanguage::Spanish:
            return {L"Dispositivo No Encontrado", L"Dispositivo No Encontrado, conecte un dispositivo. "};
        case UiLanguage::Italian:
            return {L"Nessun dispositivo trovato",
                    L"Nessun dispositivo trovato. Si prega di connettere un dispositivo."};
        // English leaves the switch for the return below, which also serves a value outside the
        // enumeration. The pointers refer to string literals and stay valid for the whole run.
        case UiLanguage::English:
            break;
    }
    return {L"No Device Found", L"No device found, please connect a device first."};
}
