// The English and French blocks of the string table, character for character:
// the messages as the installer's texts are given, written out here by hand (the
// two no-break spaces before a French colon included).
#include "lang/language_code.h"
#include "support/string_resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {

// One row of the expected table, written out by hand. The first test compares each row against
// both blocks, and the second test uses the set of ids as the list of messages that may exist.
struct Message {
    unsigned id; // the base id: the French text; the English text lies 1000 further
    // Compared as whole text, so a doubled space such as the one in 1115's English is part of what
    // is checked.
    const wchar_t* english;
    // For 1131 the English row holds just "#" while the French row holds the real text.
    const wchar_t* french;
};

// clang-format off
const Message messages[] = {
    {1000, L"Installer",
     L"Installeur"},
    {1001, L"OK",
     L"OK"},
    {1002, L"Cancel",
     L"Annuler"},
    {1003, L"About '%1'",
     L"À propos de '%1'"},
    {1004, L"Exit",
     L"Quitter"},
    {1005, L"Back",
     L"Précédent"},
    {1006, L"Next",
     L"Suivant"},
    {1007, L"Install",
     L"Installer"},
    {1008, L"Browse...",
     L"Parcourir..."},
    {1009, L"Start menu",
     L"Menu Démarrer"},
    {1010, L"Installation Folder Selection",
     L"Sélection du dossier d'installation"},
    {1011, L"OK",
     L"OK"},
    {1012, L"Failed",
     L"Échec"},
    {1013, L"Uninstall %1",
     L"Désinstaller %1"},
    {1014, L"Select Installation Langage",
     L"Sélectionnez la langue d'installation"},
    {1015, L"Installation Method",
     L"Méthode d'installation"},
    {1016, L"Quick Installation (Recommended)",
     L"Installation rapide (recommandée)"},
    {1017, L"Advanced Installation",
     L"Installation personnalisée"},
    {1018, L"%1 Examples",
     L"Exemples %1"},
    {1100, L"'%1' Installation.",
     L"Installation de '%1'."},
    {1101, L"Update from '%1' to '%2'.",
     L"Mise à jour de '%1' vers '%2'."},
    {1102, L"'%1' is already installed.",
     L"'%1' est déjà installé."},
    {1103, L"A more recent Version (%1) is already installed.",
     L"Une version plus récente (%1) est déjà installée."},
    {1104, L"Do you confirm Reinstallation ?",
     L"Souhaitez-vous vraiment effectuer une réinstallation ?"},
    {1105, L"Click on '%1' to continue or on '%2' to exit Installation.",
     L"Cliquez sur '%1' pour continuer ou sur '%2' pour quitter l'installeur."},
    {1106, L"Click on '%1' to continue.",
     L"Cliquez sur '%1' pour continuer."},
    {1107, L"Click on '%1' to exit Installation.",
     L"Cliquez sur '%1' pour quitter l'installeur."},
    {1108, L"Click on '%1' to start Installation.",
     L"Cliquez sur '%1' pour démarrer l'installation."},
    {1109, L"The '%1' software is protected by Copyright.",
     L"Le logiciel '%1' est protégé par les lois du copyright."},
    {1110, L"Installation is not complete.\r\n\r\nDo you still confirm exit Installation ?",
     L"L'installation n'est pas achevée.\r\n\r\nÊtes-vous certain de vouloir quitter l'installeur ?"},
    {1111, L"Select '%1' Installation Folder.",
     L"Sélectionnez le dossier dans lequel vous voulez installer '%1'."},
    {1112, L"Create a Shortcut in the following Menu:",
     L"Créer un raccourci dans le menu suivant\u00A0:"},
    {1113, L"Create a Shortcut on the Desktop.",
     L"Créer un raccourci sur le bureau."},
    {1114, L"Preparing Installation...",
     L"Préparation de l'installation..."},
    {1115, L"Copying File  %1...",
     L"Copie du fichier %1..."},
    {1117, L"Shortcuts Creation...",
     L"Création des raccourcis..."},
    {1118, L"Registry Data Writing...",
     L"Inscription dans la base de registre..."},
    {1119, L"Installation Data Writing...",
     L"Enregistrement des informations d'installation..."},
    {1120, L"Installation is complete.",
     L"L'installation est terminée."},
    {1121, L"Installation failed (Error Code %1).",
     L"Échec de l'installation (code d'erreur %1)."},
    {1122, L"Installation Options",
     L"Options d'installation"},
    {1123, L"Installation Folder: %1.",
     L"Dossier d'installation\u00A0: %1."},
    {1124, L"Creating a Shortcut in the Start Menu (Folder %1).",
     L"Création d'un raccourci dans le menu Démarrer (dossier %1)."},
    {1125, L"Creating a Shortcut on the Desktop.",
     L"Création d'un raccourci sur le bureau."},
    {1126, L"You should have Administrator Rights in order to proceed to Installation.",
     L"Vous devez disposer de privilèges d'administrateur sur cet ordinateur pour pouvoir effectuer l'installation."},
    {1127, L"You should close '%1' before continuing Installation.",
     L"Vous devez fermer '%1' avant de poursuivre l'installation."},
    {1129, L"'%1' will be installed in the selected Langage, but the Installer, still under translation,  shall run in English.",
     L"'%1' sera installé dans la langue choisie, mais l'installeur, en cours de traduction, s'exécutera en français."},
    {1131, L"#",
     L"Mise à jour de DirectX..."},
};
// clang-format on

TEST(MessageTable, EveryEnglishAndFrenchTextIsTheGivenOneCharacterForCharacter) {
    // The table has 48 rows: 19 for 1000 to 1018, 16 for 1100 to 1115, 11 for 1117 to 1127, plus
    // 1129 and 1131. ASSERT stops the test when a row is added or lost, since the loop below would
    // otherwise quietly check a different set.
    ASSERT_EQ(std::size(messages), 48u);
    for (const Message& message : messages) {
        // Each id is loaded once per block, at id + TableOffset(French) and id +
        // TableOffset(English). For 1106, for example, that is 1106 plus each offset. The streamed
        // text names the block and the id of any row that differs.
        EXPECT_EQ(vt::LoadStringResource(message.id + vt::TableOffset(vt::French)), message.french)
            << "French " << message.id;
        EXPECT_EQ(vt::LoadStringResource(message.id + vt::TableOffset(vt::English)),
                  message.english)
            << "English " << message.id;
    }
}

// Holds the counterpart of the first test: an id that the table leaves out must hold nothing in
// either block.
TEST(MessageTable, TheBlocksHoldNoOtherMessageUpTo1131) {
    // The range is inclusive of 1131, the last listed id. It covers the gaps 1019 to 1099, 1116,
    // 1128 and 1130.
    for (unsigned id = 1000; id <= 1131; ++id) {
        // A linear search of the 48 rows for each of the 132 ids is enough for a table this small.
        const bool listed = std::any_of(std::begin(messages), std::end(messages),
                                        [id](const Message& m) { return m.id == id; });
        // Listed ids are skipped here because their exact texts are already checked by the first
        // test.
        if (!listed) {
            // An unlisted id must load as an empty text in the French block. Any stray or leftover
            // message there fails with its id.
            EXPECT_EQ(vt::LoadStringResource(id + vt::TableOffset(vt::French)), L"") << id;
            // The same check is made on the English block, so a message present in only one of the
            // two blocks is still caught.
            EXPECT_EQ(vt::LoadStringResource(id + vt::TableOffset(vt::English)), L"") << id;
        }
    }
}

} // namespace
