// Language choice, language files and text lookup.

#include "TestFiles.h"
#include "client/text/LanguageFile.h"
#include "client/text/NoDeviceTexts.h"
#include "client/text/PageTexts.h"
#include "client/text/UiLanguage.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// Pins how the client gets from a Windows language id to a UI language, from there to an ini file
// name, and from a key to the text in that file. The lookup tests share one piece of state: a
// LanguageFileScope sets the file that GetLangText reads, so a scope has to be open before a
// lookup. Some tests read the shipped language files and check them for completeness, while others
// write small files of their own to fix the lookup's edge cases. The texts for a missing device
// are checked without opening a scope.
struct IdCase {
    LANGID id;
    UiLanguage language;
};

// Whole ids decide, not just the primary language in their low ten bits. 9226 is 9 * 1024 + 10 and
// 10250 is 10 * 1024 + 10, so both carry primary language 10, yet the first expects Spanish and
// the second English. A mapping that masks off the upper bits would fail on such rows.
const IdCase kIdCases[] = {
    {2052, UiLanguage::Chinese},  {3076, UiLanguage::Chinese},  {4100, UiLanguage::Chinese},
    {5124, UiLanguage::Chinese},  {1041, UiLanguage::Japanese}, {1031, UiLanguage::German},
    {1141, UiLanguage::German},   {2055, UiLanguage::German},   {3079, UiLanguage::German},
    {4103, UiLanguage::German},   {5127, UiLanguage::German},   {1036, UiLanguage::French},
    {2060, UiLanguage::French},   {3084, UiLanguage::French},   {4108, UiLanguage::French},
    {5132, UiLanguage::French},   {1034, UiLanguage::Spanish},  {1145, UiLanguage::Spanish},
    {2058, UiLanguage::Spanish},  {3082, UiLanguage::Spanish},  {4106, UiLanguage::Spanish},
    {5130, UiLanguage::Spanish},  {6154, UiLanguage::Spanish},  {7178, UiLanguage::Spanish},
    {8202, UiLanguage::Spanish},  {9226, UiLanguage::Spanish},  {11274, UiLanguage::Spanish},
    {12298, UiLanguage::Spanish}, {13322, UiLanguage::Spanish}, {14346, UiLanguage::Spanish},
    {15370, UiLanguage::Spanish}, {16394, UiLanguage::Spanish}, {17418, UiLanguage::Spanish},
    {18442, UiLanguage::Spanish}, {19466, UiLanguage::Spanish}, {20490, UiLanguage::Spanish},
    {1040, UiLanguage::Italian},  {1144, UiLanguage::Italian},  {2064, UiLanguage::Italian},
    // Neighbours of the listed ids stay English.
    {1028, UiLanguage::English},  {10250, UiLanguage::English}, {1033, UiLanguage::English},
    {2057, UiLanguage::English},  {6148, UiLanguage::English},  {1042, UiLanguage::English},
    {6151, UiLanguage::English},  {6156, UiLanguage::English},  {21514, UiLanguage::English},
    {3088, UiLanguage::English},  {1030, UiLanguage::English},  {0, UiLanguage::English},
    {0xFFFF, UiLanguage::English},
};

// Only the ids in kIdCases are tried, so an id newly mapped in the client needs a row there to be
// covered. EXPECT_EQ lets the loop go on after a mismatch, and the printed id tells which row
// failed.
TEST(UiLanguageTest, MapsEveryListedIdAndNothingElse) {
    for (const IdCase& item : kIdCases) {
        EXPECT_EQ(UiLanguageFromLanguageId(item.id), item.language) << "language id " << item.id;
    }
}

TEST(UiLanguageTest, CodesAndFileNames) {
    struct FileCase {
        UiLanguage language;
        int code;
        const wchar_t* file;
    };
    // The numbers have gaps and the file names don't always match the language's name, so both are
    // written out rather than derived. The last row casts 3, a value the other rows don't use, and
    // expects the English file as the fallback.
    const FileCase cases[] = {
        {UiLanguage::English, 1, L"English.ini"}, {UiLanguage::Chinese, 2, L"Chinese.ini"},
        {UiLanguage::Japanese, 4, L"Japan.ini"},  {UiLanguage::German, 5, L"Deusce.ini"},
        {UiLanguage::French, 6, L"France.ini"},   {UiLanguage::Spanish, 10, L"Spain.ini"},
        {UiLanguage::Italian, 11, L"Italy.ini"},  {static_cast<UiLanguage>(3), 3, L"English.ini"},
    };
    for (const FileCase& item : cases) {
        EXPECT_EQ(static_cast<int>(item.language), item.code);
        EXPECT_STREQ(LanguageFileName(item.language), item.file);
    }
}

// Under LANG=zh_CN.UTF-8 the test runner names the file the client must choose.
TEST(UiLanguageTest, SelectsTheFileOfTheThreadsLanguage) {
    // Opened before SelectLanguageFile because that call changes the global languageFile. Starting
    // from an empty name also means that the comparison below can't succeed on a name left by an
    // earlier test.
    LanguageFileScope restore(L"");
    SelectLanguageFile();
    std::wstring expected = EnvironmentValue(L"VELQUORA_EXPECTED_LANGUAGE_FILE");
    if (expected.empty()) {
        // Without the environment variable the expectation comes from the client's own two mapping
        // functions. This branch therefore proves only that SelectLanguageFile combines them for
        // the thread's UI language; the mappings themselves are pinned by the two tests above.
        expected = LanguageFileName(UiLanguageFromLanguageId(::GetThreadUILanguage()));
    }
    EXPECT_EQ(languageFile, expected);
    // Runs only when Chinese is expected. It then follows the choice through to the language
    // value, a text from the ini file and a text from NoDeviceTextsFor, so a right file name with
    // a wrong language value would still fail.
    if (expected == L"Chinese.ini") {
        EXPECT_EQ(GetUiLanguage(), UiLanguage::Chinese);
        EXPECT_EQ(GetLangText(L"ACTION_UnLock"), L"解锁");
        EXPECT_STREQ(NoDeviceTextsFor(GetUiLanguage()).title, L"未发现设备");
    }
}

// Keys that must have a non-empty text in each language file. EveryLanguageHasEveryKey checks
// nothing beyond this list, so a new key has to be added here or its missing translations go
// unnoticed. The order has no effect.
const wchar_t* const kAllKeys[] = {
    L"AppName", L"MessageBoxLoadError", L"MessageBoxPrompts", L"MessageBoxNoServer", L"MessageBoxSetupUnverified",
    L"MessageBoxFolderNotSecured",
    L"Product_Version",
    L"ACTION_Close", L"TIPS_Device_NotFound", L"TIPS_Device_Founded", L"TIPS_Alert_TwoSSD_Warning",
    L"TIPS_Notice_GetStatusErro", L"TIPS_Notice_NotFound_Device", L"TIPS_Info_Total_Space",
    L"TIPS_Info_Used_Space", L"TIPS_Info_Free_Space", L"ACTION_Add_Lock", L"TIPS_Input_Password",
    L"TIPS_Input_Password_Again", L"ACTION_Confirm", L"ACTION_Cancel", L"TIPS_Title_Modify_Password",
    L"TIPS_Input_Old_Password", L"TIPS_Input_New_Password", L"TIPS_Input_New_Password_Again",
    L"ACTION_Close_Lock", L"ACTION_Modif_Lock", L"TIPS_Title_UnLock", L"ACTION_Forget_Password",
    L"ACTION_UnLock", L"TIPS_Notice_Reseting", L"TIPS_Notice_Initting", L"TIPS_Notice_Close_Lock",
    L"TIPS_Alert_Reseting_Fail", L"TIPS_Ask_Finish_Reset", L"TIPS_Alert_Unlock_Fail", L"TIPS_Alert_Not_Same_Password",
    L"TIPS_Alert_Close_Password_Fail", L"TIPS_Alert_Set_Password_Fail", L"TIPS_Alert_Modif_Password_Fail", L"TIPS_Alert_Password_Unusable",
    L"ACTION_Lock_Now", L"TIPS_Alert_Lock_Drive_In_Use", L"TIPS_Alert_Lock_Fail",
    // Drives trusted on this computer.
    L"ACTION_Trust_Computer", L"ACTION_Trust_Forget", L"TIPS_Trust_Unlocked_Automatically", L"TIPS_Trust_Copy_Failed",
    L"TIPS_Trust_Monthly_Check", L"TIPS_Trust_Copy_Kept",
    // Drives that lock when the computer locks, sleeps or signs out.
    L"ACTION_AutoLock_Computer", L"TIPS_AutoLock_Stayed_Open", L"TIPS_AutoLock_Not_Saved", L"CLI_AutoLock_On",
    L"CLI_AutoLock_Off", L"CLI_AutoLock_Not_Saved", L"CLI_Help_AutoLock", L"CLI_AutoLock_By_Policy",
    // A drive another program uses, changes or guards, or that goes away or does not restart.
    L"TIPS_Alert_Drive_Busy", L"TIPS_Alert_Drive_Changed", L"TIPS_Alert_Drive_Gone", L"TIPS_Alert_Restart_Failed",
    L"TIPS_Alert_Drive_Guard_Foreign",
    // Names read by screen readers for controls that show no text.
    L"ACC_Product_Logo", L"ACC_Drive_List", L"ACC_Picture_Drive", L"ACC_Used_Share", L"ACC_Picture_Unlocked",
    L"ACC_Picture_Locked", L"ACC_Picture_Warning", L"ACC_Busy", L"ACC_Back",
    // The command-line tool's texts.
    L"CLI_Not_Elevated", L"CLI_No_Library", L"CLI_Bad_Argument", L"CLI_Password_On_Command_Line",
    L"CLI_Password_Needs_Console", L"CLI_Password_Empty", L"CLI_Password_Not_Read", L"CLI_No_Drive",
    L"CLI_No_Such_Drive", L"CLI_No_Such_Drive_Unnamed", L"CLI_Choose_Drive", L"CLI_Prompt_Password", L"CLI_Prompt_New_Password",
    L"CLI_Prompt_New_Password_Again", L"CLI_Prompt_Current_Password", L"CLI_State_No_Password",
    L"CLI_State_Unlocked", L"CLI_State_Locked", L"CLI_State_Unknown", L"CLI_Refused_Not_Locked",
    L"CLI_Refused_Not_Unlocked", L"CLI_Refused_Has_Password", L"CLI_Done_Unlock", L"CLI_Done_Set",
    L"CLI_Done_Change", L"CLI_Done_Remove", L"CLI_Done_Reset", L"CLI_Reset_Needs_Key", L"CLI_Reset_Warning",
    L"CLI_Reset_Type_Key", L"CLI_Reset_Key_Mismatch", L"CLI_Done_Lock", L"CLI_Help_Status",
    L"CLI_Help_Unlock", L"CLI_Help_Lock", L"CLI_Help_Set_Password", L"CLI_Help_Change_Password",
    L"CLI_Help_Remove_Password", L"CLI_Help_Reset", L"CLI_Help_Drive", L"CLI_Help_Password_Stdin",
    L"CLI_Help_Confirm", L"CLI_Help_Json", L"CLI_Help_Help", L"CLI_Help_Exit_Codes",
    L"CLI_State_Trusted", L"CLI_Help_Unlock_Trusted", L"CLI_Help_Forget", L"CLI_Done_Forget", L"CLI_Forget_None",
    L"CLI_Forget_Failed", L"CLI_Trust_Other_Account", L"CLI_Trust_No_Copy", L"CLI_Trust_Copy_Failed",
    L"CLI_Trust_Monthly_Check", L"CLI_Done_Unlock_Trusted", L"CLI_Drive_Busy", L"CLI_Drive_Gone",
    L"CLI_Restart_Failed", L"CLI_Same_Key_Twice", L"CLI_Gate_Untrusted", L"CLI_Trust_Copy_Kept",
    L"CLI_Trust_Locked_Here", L"CLI_State_In_Use", L"CLI_Help_In_Use",
    // What the organisation's policies set.
    L"TIPS_Policy_Set", L"TIPS_Policy_Reset_Off", L"CLI_Policy_Reset_Off", L"CLI_Policy_Trusted_Off", L"CLI_Policy_Set",
    L"CLI_Policy_Trusted_Unlock_On", L"CLI_Policy_Trusted_Unlock_Off", L"CLI_Policy_Lock_With_Computer_On",
    L"CLI_Policy_Lock_With_Computer_Off", L"CLI_Policy_Forced_Lock_On", L"CLI_Policy_Forced_Lock_Off",
    L"CLI_Policy_Reset_On", L"CLI_Policy_Reset_Off_Status",
};

// Three tests loop over this list. A language left out of it makes them pass without ever opening
// its file.
const UiLanguage kLanguages[] = {UiLanguage::English, UiLanguage::Chinese, UiLanguage::Japanese,
                                 UiLanguage::German,  UiLanguage::French,  UiLanguage::Spanish,
                                 UiLanguage::Italian};

TEST(LanguageFilesTest, EveryLanguageHasEveryKey) {
    for (UiLanguage language : kLanguages) {
        LanguageFileScope scope(LanguageFileName(language));
        for (const wchar_t* key : kAllKeys) {
            // GetLangText gives empty text for a missing file, a missing key and an empty value
            // alike, so this one check covers all three. The key is narrowed character by
            // character for the message, which works because the keys are plain ASCII.
            EXPECT_FALSE(GetLangText(key).empty()) << "file " << static_cast<int>(language) << " key "
                                                   << std::string(key, key + wcslen(key));
        }
        // This text has to be identical in all the files, so it is compared exactly instead of
        // just being non-empty.
        EXPECT_EQ(GetLangText(L"AppName"), L"VELQUORA SSD");
    }
}

// Page keys are looked up in English.ini only. In the other languages a page key is covered only
// if it also stands in kAllKeys.
TEST(LanguageFilesTest, EveryPageKeyIsAKnownKey) {
    LanguageFileScope scope(L"English.ini");
    for (unsigned page = 0; page < kPageCount; ++page) {
        for (const PageTextRow& row : PageTextRows(page)) {
            if (row.key != nullptr) {
                EXPECT_FALSE(GetLangText(row.key).empty()) << "page " << page;
            } else {
                // A row without a key has no text to look up, and the only property allowed for it
                // is Emptied. A null key with another property is an error in the page's table.
                EXPECT_EQ(row.property, TextProperty::Emptied);
            }
        }
    }
    // Page numbers without rows must give an empty result, both for 8 and for the far larger 1000.
    EXPECT_TRUE(PageTextRows(8).empty());
    EXPECT_TRUE(PageTextRows(1000).empty());
}

TEST(LanguageFilesTest, TranslationsDifferFromEnglish) {
    // A sample, not the whole key list, since some texts such as AppName are rightly the same in
    // every language.
    const wchar_t* const translated[] = {L"ACTION_UnLock", L"TIPS_Alert_Unlock_Fail", L"ACTION_Lock_Now",
                                         L"TIPS_Alert_Lock_Drive_In_Use", L"TIPS_Alert_Lock_Fail",
                                         L"TIPS_Policy_Set", L"TIPS_Policy_Reset_Off", L"CLI_Policy_Set"};
    // Filled in the order of `translated`, so that index i below means the same key in both. The
    // inner block closes the English scope before the other languages are opened.
    std::vector<std::wstring> english;
    {
        LanguageFileScope scope(L"English.ini");
        for (const wchar_t* key : translated) {
            english.push_back(GetLangText(key));
        }
    }
    for (UiLanguage language : kLanguages) {
        if (language == UiLanguage::English) {
            continue;
        }
        LanguageFileScope scope(LanguageFileName(language));
        for (std::size_t i = 0; i < std::size(translated); ++i) {
            // An empty translation would also differ from English and pass here.
            // EveryLanguageHasEveryKey catches that case, as these keys are all in kAllKeys too.
            EXPECT_NE(GetLangText(translated[i]), english[i])
                << "file " << static_cast<int>(language) << " key " << testing::PrintToString(std::wstring(translated[i]));
        }
    }
}

// The lock's refusal names the drive: every language's text has the place for its letter.
TEST(LanguageFilesTest, LockRefusalNamesTheDriveInEveryLanguage) {
    for (UiLanguage language : kLanguages) {
        LanguageFileScope scope(LanguageFileName(language));
        // The colon belongs to the search: a text that has %1 without a colon right after it
        // fails.
        EXPECT_NE(GetLangText(L"TIPS_Alert_Lock_Drive_In_Use").find(L"%1:"), std::wstring::npos)
            << "file " << static_cast<int>(language);
    }
}

TEST(GetLangTextTest, MissingFileKeyOrValueGiveEmptyText) {
    TemporaryLanguageFile file(L"LookupCases.ini",
                               L"[Fields]\r\nAppName=\r\nACTION_Close=Close\r\n[Other]\r\nACTION_UnLock=Open\r\n");
    // Stops the test if the file wasn't written. Otherwise the expectations of empty text below
    // would hold for the wrong reason.
    ASSERT_TRUE(file.written());
    LanguageFileScope scope(L"LookupCases.ini");
    EXPECT_EQ(GetLangText(L"ACTION_Close"), L"Close");
    EXPECT_EQ(GetLangText(L"AppName"), L"");            // present, empty
    EXPECT_EQ(GetLangText(L"MessageBoxPrompts"), L"");  // absent
    EXPECT_EQ(GetLangText(L"ACTION_UnLock"), L"");      // only in another section

    // Opened while the first scope is still alive, so the newer name must win. ACTION_Close was
    // found a moment ago and now gives empty text, because the file it is looked up in doesn't
    // exist.
    LanguageFileScope missing(L"NoSuchLanguage.ini");
    EXPECT_EQ(GetLangText(L"ACTION_Close"), L"");
}

TEST(GetLangTextTest, CutsLongValuesTo255Characters) {
    std::wstring value;
    for (int i = 0; i < 300; ++i) {
        // The repeating alphabet makes the place of the cut visible. The last character kept has
        // index 254, and 254 % 26 is 20, a 'u'; the first one dropped would be a 'v'. The cast is
        // needed because the sum is an int.
        value += static_cast<wchar_t>(L'a' + i % 26);
    }
    TemporaryLanguageFile file(L"LongValue.ini", L"[Fields]\r\nLong=" + value + L"\r\nExact=" + value.substr(0, 255) +
                                                     L"\r\n");
    ASSERT_TRUE(file.written());
    LanguageFileScope scope(L"LongValue.ini");
    EXPECT_EQ(GetLangText(L"Long"), value.substr(0, 255));
    // The boundary case: a value of exactly 255 characters comes back whole. A limit one lower
    // would fail here as well as on the 300-character value, which must be shortened and not
    // rejected.
    EXPECT_EQ(GetLangText(L"Exact"), value.substr(0, 255));
}

TEST(GetLangTextTest, ReadsTheFileAnewOnEveryCall) {
    // One scope spans the whole test, so the file name stays the same and only the file on disk
    // changes.
    LanguageFileScope scope(L"Changing.ini");
    {
        TemporaryLanguageFile file(L"Changing.ini", L"[Fields]\r\nAppName=First\r\n");
        ASSERT_TRUE(file.written());
        EXPECT_EQ(GetLangText(L"AppName"), L"First");
    }
    // The first file is gone once its block ends. A lookup that kept the file or its values in
    // memory would still answer "First" here, or after the second file is written.
    EXPECT_EQ(GetLangText(L"AppName"), L"");
    TemporaryLanguageFile file(L"Changing.ini", L"[Fields]\r\nAppName=Second\r\n");
    ASSERT_TRUE(file.written());
    EXPECT_EQ(GetLangText(L"AppName"), L"Second");
}

TEST(NoDeviceTextsTest, ExactTextsPerLanguage) {
    struct Case {
        UiLanguage language;
        const wchar_t* title;
        const wchar_t* message;
    };
    // The texts are compared character for character, including differences in final punctuation
    // between languages. The cast value 9 stands for a language without texts of its own and must
    // get the English pair.
    const Case cases[] = {
        {UiLanguage::English, L"No Device Found", L"No device found, please connect a device first."},
        {UiLanguage::Chinese, L"未发现设备", L"未发现设备,请检查设备是否插入!"},
        {UiLanguage::Japanese, L"機器が見つかりません", L"機器が見つかりません。機器を接続してください。"},
        {UiLanguage::German, L"Kein Gerät gefunden", L"Kein Gerät gefunden, bitte zuerst mit Gerät verbinden"},
        {UiLanguage::French, L"Aucun appareil trouvé",
         L"Aucun appareil n'a été trouvé, veuillez connecter un appareil."},
        {UiLanguage::Spanish, L"Dispositivo No Encontrado", L"Dispositivo No Encontrado, conecte un dispositivo. "},
        {UiLanguage::Italian, L"Nessun dispositivo trovato",
         L"Nessun dispositivo trovato. Si prega di connettere un dispositivo."},
        {static_cast<UiLanguage>(9), L"No Device Found", L"No device found, please connect a device first."},
    };
    for (const Case& item : cases) {
        NoDeviceTexts texts = NoDeviceTextsFor(item.language);
        EXPECT_STREQ(texts.title, item.title);
        EXPECT_STREQ(texts.message, item.message);
    }
    // The Chinese message keeps its ASCII punctuation; the Spanish one its final blank.
    EXPECT_NE(std::wstring(NoDeviceTextsFor(UiLanguage::Chinese).message).find(L','), std::wstring::npos);
    // The loop would accept a trimmed blank if the table and the client's text were both changed.
    // This separate check still fails then.
    EXPECT_EQ(std::wstring(NoDeviceTextsFor(UiLanguage::Spanish).message).back(), L' ');
}

}  // namespace
