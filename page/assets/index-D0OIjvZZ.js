// Snippet manager page: the tree store and native sync, the tree view, the editor and the
// settings dialog. One module, plain DOM code; the native build packs this file as it is.

// ---------------------------------------------------------------------------------------------
// Interface languages. Every table holds the same keys in the same order.

const translations = {
  'pt-BR': {
    settings: 'Configurações',
    new_folder: 'Nova Pasta',
    new_snippet: 'Novo Snippet',
    search: 'Buscar snippets...',
    trigger_label: 'Gatilho (ex: /email)',
    trigger_placeholder: '/gatilho',
    desc_label: 'Descrição',
    desc_placeholder: 'Resumo rápido do snippet',
    delete: 'Excluir',
    content_label: 'Conteúdo (O que será colado)',
    content_placeholder: 'Digite o conteúdo expansivo aqui...',
    move_to: 'Mover para:',
    save_btn: 'Salvar',
    empty_title: 'Nenhum snippet selecionado',
    empty_desc: 'Selecione um snippet na lista ou crie um novo para começar.',
    commands_title: 'Comandos',
    cmd_cursor_title: 'Inserir macro do cursor',
    cmd_cursor_name: 'Posicionar Cursor',
    cmd_cursor_desc: 'Local do cursor após colar',
    cmd_date_title: 'Inserir macro de data/hora',
    cmd_date_name: 'Data e Hora',
    cmd_date_desc: 'Inserir {{date}}',
    cmd_date_only_title: 'Inserir apenas data',
    cmd_date_only_name: 'Apenas Data',
    cmd_date_only_desc: 'Inserir {{date_only}}',
    cmd_time_only_title: 'Inserir apenas hora',
    cmd_time_only_name: 'Apenas Hora',
    cmd_time_only_desc: 'Inserir {{time_only}}',
    delete_title: 'Confirmar Exclusão',
    delete_desc: 'Você tem certeza que deseja excluir este item permanentemente? Esta ação não pode ser desfeita.',
    cancel_btn: 'Cancelar',
    confirm_delete_btn: 'Sim, Excluir',
    settings_title: 'Configurações Globais',
    language: 'Idioma',
    date_format: 'Formato da Data',
    date_numeric: 'Numérico (ex: 02/09/2026)',
    date_nominal: 'Nominal (ex: 02 de Setembro de 2026)',
    time_format: 'Formato da Hora',
    time_24h: 'Padrão 24h (ex: 09:39)',
    time_12h: 'Padrão 12h AM/PM (ex: 09:39 A.M.)',
    save_close_btn: 'Salvar e Fechar',
    new_folder_title: 'Nome da nova pasta:',
    ok_btn: 'OK',
    root_folder: '/ (Raiz)',
    status_saved: 'Salvo com sucesso!',
    status_settings_saved: 'Configurações salvas!',
    status_trigger_required: 'Gatilho é obrigatório!',
    status_not_stored: 'Não foi gravado!',
    close_notice: 'Fechar aviso',
    notice_write_failed: 'Não foi possível gravar a alteração: o armazenamento local recusou a escrita. Ela vale só até fechar a janela.',
    notice_storage_unwritable: 'A pasta de dados está cheia ou somente leitura: as alterações não podem ser gravadas e serão perdidas ao fechar.',
    notice_library_kept: 'A biblioteca salva não pôde ser lida e foi guardada à parte; a biblioteca padrão está sendo mostrada.',
    notice_library_unreadable: 'A biblioteca salva não pôde ser lida nem guardada à parte: ela fica intacta, e as alterações feitas agora não serão gravadas.',
    notice_disk_full: 'O disco está cheio: a alteração não pôde ser gravada e será perdida ao fechar o programa. Libere espaço e salve de novo.',
    notice_storage_damaged: 'O banco de dados da biblioteca estava danificado. O arquivo danificado foi guardado à parte, sem alterações, em:',
    notice_storage_recovered: 'A biblioteca mostrada é o que foi possível recuperar dele.',
    notice_storage_defaults: 'Nada pôde ser recuperado dele: a biblioteca padrão está sendo mostrada.',
  },
  'en-US': {
    settings: 'Settings',
    new_folder: 'New Folder',
    new_snippet: 'New Snippet',
    search: 'Search snippets...',
    trigger_label: 'Trigger (e.g., /email)',
    trigger_placeholder: '/trigger',
    desc_label: 'Description',
    desc_placeholder: 'Quick summary of the snippet',
    delete: 'Delete',
    content_label: 'Content (What will be pasted)',
    content_placeholder: 'Type your expansive content here...',
    move_to: 'Move to:',
    save_btn: 'Save',
    empty_title: 'No snippet selected',
    empty_desc: 'Select a snippet from the list or create a new one to begin.',
    commands_title: 'Commands',
    cmd_cursor_title: 'Insert cursor macro',
    cmd_cursor_name: 'Position Cursor',
    cmd_cursor_desc: 'Cursor location after pasting',
    cmd_date_title: 'Insert date/time macro',
    cmd_date_name: 'Date and Time',
    cmd_date_desc: 'Insert {{date}}',
    cmd_date_only_title: 'Insert date only',
    cmd_date_only_name: 'Date Only',
    cmd_date_only_desc: 'Insert {{date_only}}',
    cmd_time_only_title: 'Insert time only',
    cmd_time_only_name: 'Time Only',
    cmd_time_only_desc: 'Insert {{time_only}}',
    delete_title: 'Confirm Deletion',
    delete_desc: 'Are you sure you want to permanently delete this item? This action cannot be undone.',
    cancel_btn: 'Cancel',
    confirm_delete_btn: 'Yes, Delete',
    settings_title: 'Global Settings',
    language: 'Language',
    date_format: 'Date Format',
    date_numeric: 'Numeric (e.g., 09/02/2026)',
    date_nominal: 'Nominal (e.g., September 02, 2026)',
    time_format: 'Time Format',
    time_24h: '24h Standard (e.g., 09:39)',
    time_12h: '12h AM/PM (e.g., 09:39 A.M.)',
    save_close_btn: 'Save and Close',
    new_folder_title: 'New folder name:',
    ok_btn: 'OK',
    root_folder: '/ (Root)',
    status_saved: 'Saved successfully!',
    status_settings_saved: 'Settings saved!',
    status_trigger_required: 'Trigger is required!',
    status_not_stored: 'Not stored!',
    close_notice: 'Close notice',
    notice_write_failed: 'The change could not be stored: local storage refused the write. It lasts only until the window closes.',
    notice_storage_unwritable: 'The data folder is full or read-only: changes cannot be stored and will be lost when the program closes.',
    notice_library_kept: 'The stored library could not be read and was kept aside; the default library is shown.',
    notice_library_unreadable: 'The stored library could not be read or kept aside: it is left untouched, and changes made now will not be stored.',
    notice_disk_full: 'The disk is full: the change could not be stored and will be lost when the program closes. Free some space and save again.',
    notice_storage_damaged: "The library's database was damaged. The damaged file was kept aside, unchanged, at:",
    notice_storage_recovered: 'The library shown is what could be recovered from it.',
    notice_storage_defaults: 'Nothing could be recovered from it: the default library is shown.',
  },
  'es-ES': {
    settings: 'Ajustes',
    new_folder: 'Nueva Carpeta',
    new_snippet: 'Nuevo Snippet',
    search: 'Buscar snippets...',
    trigger_label: 'Disparador (ej: /email)',
    trigger_placeholder: '/disparador',
    desc_label: 'Descripción',
    desc_placeholder: 'Resumen rápido del snippet',
    delete: 'Eliminar',
    content_label: 'Contenido (Lo que se pegará)',
    content_placeholder: 'Escribe tu contenido expansivo aquí...',
    move_to: 'Mover a:',
    save_btn: 'Guardar',
    empty_title: 'Ningún snippet seleccionado',
    empty_desc: 'Selecciona un snippet de la lista o crea uno nuevo para empezar.',
    commands_title: 'Comandos',
    cmd_cursor_title: 'Insertar macro del cursor',
    cmd_cursor_name: 'Posicionar Cursor',
    cmd_cursor_desc: 'Ubicación del cursor después de pegar',
    cmd_date_title: 'Insertar macro de fecha/hora',
    cmd_date_name: 'Fecha y Hora',
    cmd_date_desc: 'Insertar {{date}}',
    cmd_date_only_title: 'Insertar solo fecha',
    cmd_date_only_name: 'Solo Fecha',
    cmd_date_only_desc: 'Insertar {{date_only}}',
    cmd_time_only_title: 'Insertar solo hora',
    cmd_time_only_name: 'Solo Hora',
    cmd_time_only_desc: 'Insertar {{time_only}}',
    delete_title: 'Confirmar Eliminación',
    delete_desc: '¿Estás seguro de que deseas eliminar este elemento permanentemente? Esta acción no se puede deshacer.',
    cancel_btn: 'Cancelar',
    confirm_delete_btn: 'Sí, Eliminar',
    settings_title: 'Ajustes Globales',
    language: 'Idioma',
    date_format: 'Formato de Fecha',
    date_numeric: 'Numérico (ej: 02/09/2026)',
    date_nominal: 'Nominal (ej: 02 de Septiembre de 2026)',
    time_format: 'Formato de Hora',
    time_24h: 'Estándar 24h (ej: 09:39)',
    time_12h: '12h AM/PM (ej: 09:39 A.M.)',
    save_close_btn: 'Guardar y Cerrar',
    new_folder_title: 'Nombre de la nueva carpeta:',
    ok_btn: 'Aceptar',
    root_folder: '/ (Raíz)',
    status_saved: '¡Guardado con éxito!',
    status_settings_saved: '¡Ajustes guardados!',
    status_trigger_required: '¡El disparador es obligatorio!',
    status_not_stored: '¡No se guardó!',
    close_notice: 'Cerrar aviso',
    notice_write_failed: 'No se pudo guardar el cambio: el almacenamiento local rechazó la escritura. Solo durará hasta cerrar la ventana.',
    notice_storage_unwritable: 'La carpeta de datos está llena o es de solo lectura: los cambios no se pueden guardar y se perderán al cerrar.',
    notice_library_kept: 'La biblioteca guardada no se pudo leer y se apartó; se muestra la biblioteca predeterminada.',
    notice_library_unreadable: 'La biblioteca guardada no se pudo leer ni apartar: se deja intacta y los cambios que hagas ahora no se guardarán.',
    notice_disk_full: 'El disco está lleno: el cambio no se pudo guardar y se perderá al cerrar el programa. Libera espacio y vuelve a guardar.',
    notice_storage_damaged: 'La base de datos de la biblioteca estaba dañada. El archivo dañado se guardó aparte, sin cambios, en:',
    notice_storage_recovered: 'La biblioteca que se muestra es lo que se pudo recuperar de él.',
    notice_storage_defaults: 'No se pudo recuperar nada de él: se muestra la biblioteca predeterminada.',
  },
  'de-DE': {
    settings: 'Einstellungen',
    new_folder: 'Neuer Ordner',
    new_snippet: 'Neues Snippet',
    search: 'Snippets suchen...',
    trigger_label: 'Auslöser (z.B. /email)',
    trigger_placeholder: '/auslöser',
    desc_label: 'Beschreibung',
    desc_placeholder: 'Kurze Zusammenfassung des Snippets',
    delete: 'Löschen',
    content_label: 'Inhalt (Was eingefügt wird)',
    content_placeholder: 'Geben Sie hier Ihren umfangreichen Inhalt ein...',
    move_to: 'Verschieben nach:',
    save_btn: 'Speichern',
    empty_title: 'Kein Snippet ausgewählt',
    empty_desc: 'Wählen Sie ein Snippet aus der Liste oder erstellen Sie ein neues, um zu beginnen.',
    commands_title: 'Befehle',
    cmd_cursor_title: 'Cursor-Makro einfügen',
    cmd_cursor_name: 'Cursor Positionieren',
    cmd_cursor_desc: 'Cursorposition nach dem Einfügen',
    cmd_date_title: 'Datum/Uhrzeit-Makro einfügen',
    cmd_date_name: 'Datum und Uhrzeit',
    cmd_date_desc: 'Einfügen {{date}}',
    cmd_date_only_title: 'Nur Datum einfügen',
    cmd_date_only_name: 'Nur Datum',
    cmd_date_only_desc: 'Einfügen {{date_only}}',
    cmd_time_only_title: 'Nur Uhrzeit einfügen',
    cmd_time_only_name: 'Nur Uhrzeit',
    cmd_time_only_desc: 'Einfügen {{time_only}}',
    delete_title: 'Löschen bestätigen',
    delete_desc: 'Sind Sie sicher, dass Sie dieses Element dauerhaft löschen möchten? Diese Aktion kann nicht rückgängig gemacht werden.',
    cancel_btn: 'Abbrechen',
    confirm_delete_btn: 'Ja, Löschen',
    settings_title: 'Globale Einstellungen',
    language: 'Sprache',
    date_format: 'Datumsformat',
    date_numeric: 'Numerisch (z.B. 02.09.2026)',
    date_nominal: 'Nominal (z.B. 02. September 2026)',
    time_format: 'Zeitformat',
    time_24h: '24h Standard (z.B. 09:39)',
    time_12h: '12h AM/PM (z.B. 09:39 AM)',
    save_close_btn: 'Speichern und Schließen',
    new_folder_title: 'Neuer Ordnername:',
    ok_btn: 'OK',
    root_folder: '/ (Stamm)',
    status_saved: 'Erfolgreich gespeichert!',
    status_settings_saved: 'Einstellungen gespeichert!',
    status_trigger_required: 'Auslöser ist erforderlich!',
    status_not_stored: 'Nicht gespeichert!',
    close_notice: 'Hinweis schließen',
    notice_write_failed: 'Die Änderung konnte nicht gespeichert werden: Der lokale Speicher hat das Schreiben abgelehnt. Sie gilt nur, bis das Fenster geschlossen wird.',
    notice_storage_unwritable: 'Der Datenordner ist voll oder schreibgeschützt: Änderungen können nicht gespeichert werden und gehen beim Schließen verloren.',
    notice_library_kept: 'Die gespeicherte Bibliothek konnte nicht gelesen werden und wurde beiseitegelegt; die Standardbibliothek wird angezeigt.',
    notice_library_unreadable: 'Die gespeicherte Bibliothek konnte weder gelesen noch beiseitegelegt werden: Sie bleibt unverändert, und jetzt vorgenommene Änderungen werden nicht gespeichert.',
    notice_disk_full: 'Der Datenträger ist voll: Die Änderung konnte nicht gespeichert werden und geht beim Schließen des Programms verloren. Geben Sie Speicherplatz frei und speichern Sie erneut.',
    notice_storage_damaged: 'Die Datenbank der Bibliothek war beschädigt. Die beschädigte Datei wurde unverändert beiseitegelegt unter:',
    notice_storage_recovered: 'Die angezeigte Bibliothek ist das, was daraus wiederhergestellt werden konnte.',
    notice_storage_defaults: 'Daraus konnte nichts wiederhergestellt werden: Die Standardbibliothek wird angezeigt.',
  },
  'fr-FR': {
    settings: 'Paramètres',
    new_folder: 'Nouveau Dossier',
    new_snippet: 'Nouveau Snippet',
    search: 'Rechercher des snippets...',
    trigger_label: 'Déclencheur (ex: /email)',
    trigger_placeholder: '/déclencheur',
    desc_label: 'Description',
    desc_placeholder: 'Bref résumé du snippet',
    delete: 'Supprimer',
    content_label: 'Contenu (Ce qui sera collé)',
    content_placeholder: 'Tapez votre contenu expansif ici...',
    move_to: 'Déplacer vers :',
    save_btn: 'Enregistrer',
    empty_title: 'Aucun snippet sélectionné',
    empty_desc: 'Sélectionnez un snippet dans la liste ou créez-en un nouveau pour commencer.',
    commands_title: 'Commandes',
    cmd_cursor_title: 'Insérer la macro curseur',
    cmd_cursor_name: 'Positionner le Curseur',
    cmd_cursor_desc: 'Emplacement du curseur après collage',
    cmd_date_title: 'Insérer la macro date/heure',
    cmd_date_name: 'Date et Heure',
    cmd_date_desc: 'Insérer {{date}}',
    cmd_date_only_title: 'Insérer seulement la date',
    cmd_date_only_name: 'Seulement la Date',
    cmd_date_only_desc: 'Insérer {{date_only}}',
    cmd_time_only_title: "Insérer seulement l'heure",
    cmd_time_only_name: "Seulement l'Heure",
    cmd_time_only_desc: 'Insérer {{time_only}}',
    delete_title: 'Confirmer la Suppression',
    delete_desc: 'Êtes-vous sûr de vouloir supprimer cet élément définitivement ? Cette action est irréversible.',
    cancel_btn: 'Annuler',
    confirm_delete_btn: 'Oui, Supprimer',
    settings_title: 'Paramètres Globaux',
    language: 'Langue',
    date_format: 'Format de Date',
    date_numeric: 'Numérique (ex: 02/09/2026)',
    date_nominal: 'Nominal (ex: 02 Septembre 2026)',
    time_format: "Format de l'Heure",
    time_24h: 'Standard 24h (ex: 09:39)',
    time_12h: '12h AM/PM (ex: 09:39 AM)',
    save_close_btn: 'Enregistrer et Fermer',
    new_folder_title: 'Nom du nouveau dossier :',
    ok_btn: 'OK',
    root_folder: '/ (Racine)',
    status_saved: 'Enregistré avec succès !',
    status_settings_saved: 'Paramètres enregistrés !',
    status_trigger_required: 'Le déclencheur est requis !',
    status_not_stored: 'Non enregistré !',
    close_notice: "Fermer l'avis",
    notice_write_failed: "La modification n'a pas pu être enregistrée : le stockage local a refusé l'écriture. Elle ne dure que jusqu'à la fermeture de la fenêtre.",
    notice_storage_unwritable: 'Le dossier de données est plein ou en lecture seule : les modifications ne peuvent pas être enregistrées et seront perdues à la fermeture.',
    notice_library_kept: "La bibliothèque enregistrée n'a pas pu être lue et a été mise de côté ; la bibliothèque par défaut est affichée.",
    notice_library_unreadable: "La bibliothèque enregistrée n'a pu être ni lue ni mise de côté : elle reste intacte, et les modifications faites maintenant ne seront pas enregistrées.",
    notice_disk_full: "Le disque est plein : la modification n'a pas pu être enregistrée et sera perdue à la fermeture du programme. Libérez de l'espace et enregistrez à nouveau.",
    notice_storage_damaged: 'La base de données de la bibliothèque était endommagée. Le fichier endommagé a été mis de côté, intact, ici :',
    notice_storage_recovered: 'La bibliothèque affichée est ce qui a pu en être récupéré.',
    notice_storage_defaults: "Rien n'a pu en être récupéré : la bibliothèque par défaut est affichée.",
  },
  'ja-JP': {
    settings: '設定',
    new_folder: '新規フォルダー',
    new_snippet: '新規スニペット',
    search: 'スニペットを検索...',
    trigger_label: 'トリガー (例: /email)',
    trigger_placeholder: '/トリガー',
    desc_label: '説明',
    desc_placeholder: 'スニペットの簡単な概要',
    delete: '削除',
    content_label: 'コンテンツ (貼り付けられる内容)',
    content_placeholder: 'ここに展開するコンテンツを入力してください...',
    move_to: '移動先:',
    save_btn: '保存',
    empty_title: 'スニペットが選択されていません',
    empty_desc: '開始するには、リストからスニペットを選択するか、新しく作成してください。',
    commands_title: 'コマンド',
    cmd_cursor_title: 'カーソルマクロを挿入',
    cmd_cursor_name: 'カーソルの位置',
    cmd_cursor_desc: '貼り付け後のカーソル位置',
    cmd_date_title: '日付/時間マクロを挿入',
    cmd_date_name: '日付と時刻',
    cmd_date_desc: '{{date}} を挿入',
    cmd_date_only_title: '日付のみを挿入',
    cmd_date_only_name: '日付のみ',
    cmd_date_only_desc: '{{date_only}} を挿入',
    cmd_time_only_title: '時間のみを挿入',
    cmd_time_only_name: '時間のみ',
    cmd_time_only_desc: '{{time_only}} を挿入',
    delete_title: '削除の確認',
    delete_desc: 'このアイテムを完全に削除してもよろしいですか？この操作は元に戻せません。',
    cancel_btn: 'キャンセル',
    confirm_delete_btn: 'はい、削除します',
    settings_title: 'グローバル設定',
    language: '言語',
    date_format: '日付形式',
    date_numeric: '数値 (例: 2026/09/02)',
    date_nominal: '名目 (例: 2026年9月2日)',
    time_format: '時間形式',
    time_24h: '24時間表記 (例: 09:39)',
    time_12h: '12時間表記 AM/PM (例: 午前09:39)',
    save_close_btn: '保存して閉じる',
    new_folder_title: '新しいフォルダー名:',
    ok_btn: 'OK',
    root_folder: '/ (ルート)',
    status_saved: '正常に保存されました！',
    status_settings_saved: '設定が保存されました！',
    status_trigger_required: 'トリガーは必須です！',
    status_not_stored: '保存できませんでした！',
    close_notice: '通知を閉じる',
    notice_write_failed: '変更を保存できませんでした。ローカルストレージが書き込みを拒否しました。変更はウィンドウを閉じるまでしか保持されません。',
    notice_storage_unwritable: 'データフォルダーがいっぱいか読み取り専用です。変更は保存できず、終了すると失われます。',
    notice_library_kept: '保存されたライブラリを読み込めなかったため、別に保管しました。既定のライブラリを表示しています。',
    notice_library_unreadable: '保存されたライブラリを読み込むことも別に保管することもできませんでした。ライブラリはそのまま残り、今行う変更は保存されません。',
    notice_disk_full: 'ディスクがいっぱいです。変更を保存できず、プログラムを閉じると失われます。空き容量を確保してから、もう一度保存してください。',
    notice_storage_damaged: 'ライブラリのデータベースが破損していました。破損したファイルはそのまま次の場所に保管されています:',
    notice_storage_recovered: '表示されているライブラリは、そこから復元できた内容です。',
    notice_storage_defaults: '何も復元できなかったため、既定のライブラリを表示しています。',
  },
};

const FALLBACK_LANGUAGE = 'en-US';

// ---------------------------------------------------------------------------------------------
// Local storage, and the page notice that tells its trouble. Every key the page uses is listed
// here.

const TREE_KEY = 'vt_snippets_db';
// A stored tree that cannot be read is copied here before a tree write can replace it.
const UNREADABLE_TREE_KEY = 'vt_snippets_db_unreadable';
const LANGUAGE_KEY = 'vt_language';
const DATE_FORMAT_KEY = 'vt_dateFormat';
const TIME_FORMAT_KEY = 'vt_timeFormat';

// False when the shell found the data folder full or read-only: the web view then keeps its
// storage in a private copy, so nothing written here reaches the user's disk.
const storageLasts = globalThis.vantrelStorageLasting !== false;

// Cleared when an unreadable stored tree could not be copied aside: a tree write would then
// destroy the only copy of the user's library.
let treeWritable = true;

// The shell checks the data folder's free space as each tree push arrives and, right before it
// answers, tells in a `vantrel-storage` event whether the write that goes with the push can
// last. `verdicts` counts those events, so a push knows whether one came for it; `unstored`
// holds the keys written since the disk was last found too full.
const disk = { verdicts: 0, lasting: true, unstored: new Set() };

// The keys whose last write local storage refused. Their notice stays until each of them has
// been written again and taken: another key's write stores nothing of theirs.
const refusedKeys = new Set();

// An absent key and an empty value mean the same everywhere.
function readStored(key) {
  return localStorage.getItem(key) || '';
}

// True when local storage took the value and nothing says it will be lost. A refused or lost
// write is told in the page notice, which shows whatever part of the page is open.
function writeStored(key, value) {
  try {
    localStorage.setItem(key, value);
  } catch (err) {
    console.error('Erro ao gravar no localStorage:', key, err);
    refusedKeys.add(key);
    showNotice('notice_write_failed');
    return false;
  }
  refusedKeys.delete(key);
  if (refusedKeys.size === 0) dropNotice('notice_write_failed');
  if (!storageLasts) {
    showNotice('notice_storage_unwritable');
    return false;
  }
  if (!disk.lasting) disk.unstored.add(key);
  return true;
}

// The web view may take a write of the value it already holds as no change, which would then
// never reach the disk: the value goes through another one first. The tree's stand-in is the
// same text with a space after it, which still reads as the same tree should the program stop
// in between.
function rewriteStored(key) {
  const value = localStorage.getItem(key);
  if (value === null) return;
  try {
    if (key === TREE_KEY) localStorage.setItem(key, `${value} `);
    else localStorage.removeItem(key);
    localStorage.setItem(key, value);
  } catch (err) {
    console.error('Erro ao gravar no localStorage:', key, err);
    refusedKeys.add(key);
    showNotice('notice_write_failed');
  }
}

function onStorageVerdict(event) {
  const lasting = event.detail?.lasting;
  if (typeof lasting !== 'boolean') return;
  disk.verdicts += 1;
  disk.lasting = lasting;
  if (!lasting) {
    // The tree write that follows this push is the one that will be lost.
    disk.unstored.add(TREE_KEY);
    showNotice('notice_disk_full');
    return;
  }
  // Room again: what was written while the disk was full is written again before the notice goes.
  for (const key of disk.unstored) rewriteStored(key);
  disk.unstored.clear();
  dropNotice('notice_disk_full');
}

window.addEventListener('vantrel-storage', onStorageVerdict);

// Each notice line is one piece of trouble, known by its key. Its texts name their keys, so a
// language change translates them with the rest of the page; a path stays as it was given.
// `parts` are keys and, as { text }, texts shown as they are.
function showNotice(key, parts = [key]) {
  if (!els.noticeLines.querySelector(`[data-notice="${key}"]`)) {
    const line = makeElement('p', 'notice-line');
    line.dataset.notice = key;
    parts.forEach((part, index) => {
      if (index > 0) line.append(' ');
      if (typeof part === 'string') {
        const words = makeElement('span', '', translate(part));
        words.setAttribute('data-i18n', part);
        line.append(words);
      } else {
        line.append(makeElement('span', 'notice-path', part.text));
      }
    });
    els.noticeLines.appendChild(line);
  }
  show(els.notice);
}

function dropNotice(key) {
  const line = els.noticeLines.querySelector(`[data-notice="${key}"]`);
  if (!line) return;
  line.remove();
  if (!els.noticeLines.firstChild) hide(els.notice);
}

// A click anywhere on the notice, or its close button from the keyboard.
function dismissNotice() {
  els.noticeLines.replaceChildren();
  hide(els.notice);
}

// Set by the shell, on the start at which it found the storage database damaged and moved it
// aside: where the damaged file is, and whether the storage holds what could be salvaged from it.
function tellDamagedStorage() {
  const kept = globalThis.vantrelStorageKeptAside;
  if (!isRecord(kept) || typeof kept.path !== 'string' || kept.path === '') return;
  showNotice('notice_storage_damaged', ['notice_storage_damaged', { text: kept.path },
    kept.recovered === true ? 'notice_storage_recovered' : 'notice_storage_defaults']);
}

// ---------------------------------------------------------------------------------------------
// Page state, set while the script is evaluated.

function detectLanguage(browserLanguage) {
  const code = String(browserLanguage || '');
  if (code.startsWith('pt')) return 'pt-BR';
  if (code.startsWith('es')) return 'es-ES';
  return 'en-US';
}

let currentLanguage = readStored(LANGUAGE_KEY) || detectLanguage(navigator.language);

function defaultTree() {
  return [
    {
      id: 'f1',
      type: 'folder',
      name: 'Marketing',
      isOpen: true,
      children: [
        {
          id: '2',
          type: 'snippet',
          name: '/persona',
          description: 'Template de Persona',
          content: '# Persona\n\n**Nome:**\n**Idade:**\n**Dores:**',
        },
      ],
    },
    {
      id: '1',
      type: 'snippet',
      name: '/email',
      description: 'Assinatura de Email Padrão',
      content: 'Atenciosamente,\n\nEquipe Vantrel',
    },
  ];
}

let snippetTree = defaultTree();
let selectedId = null;
let currentFolderId = null;
let draggedId = null;
let statusTimer = null;

const byId = (id) => document.getElementById(id);
const els = {
  btnSettings: byId('btn-settings'),
  btnNewFolder: byId('btn-new-folder'),
  btnNew: byId('btn-new'),
  searchInput: byId('search-input'),
  snippetList: byId('snippet-list'),
  editor: byId('editor-container'),
  trigger: byId('snippet-trigger'),
  desc: byId('snippet-desc'),
  btnDelete: byId('btn-delete'),
  backdrop: byId('backdrop'),
  content: byId('snippet-content'),
  folderSelect: byId('folder-custom-select'),
  folderName: byId('selected-folder-name'),
  folderOptions: byId('folder-options'),
  status: byId('save-status'),
  notice: byId('page-notice'),
  noticeLines: byId('page-notice-lines'),
  btnSave: byId('btn-save'),
  emptyState: byId('empty-state'),
  cmdCursor: byId('cmd-cursor'),
  cmdDate: byId('cmd-date'),
  cmdDateOnly: byId('cmd-date-only'),
  cmdTimeOnly: byId('cmd-time-only'),
  confirmModal: byId('confirm-modal'),
  btnModalCancel: byId('btn-modal-cancel'),
  btnModalConfirm: byId('btn-modal-confirm'),
  settingsModal: byId('settings-modal'),
  language: byId('setting-language'),
  dateFormat: byId('setting-date-format'),
  timeFormat: byId('setting-time-format'),
  btnSettingsClose: byId('btn-settings-close'),
  newFolderModal: byId('new-folder-modal'),
  newFolderInput: byId('new-folder-input'),
  btnNewFolderConfirm: byId('btn-new-folder-confirm'),
  btnNewFolderCancel: byId('btn-new-folder-cancel'),
};

// ---------------------------------------------------------------------------------------------
// The snippet tree. Stored lists are taken as they are, so every walk skips entries that are
// not objects and treats a `children` that is not a list as absent.

function isRecord(value) {
  return value !== null && typeof value === 'object';
}

function childList(node) {
  return Array.isArray(node.children) ? node.children : null;
}

// Folders nest to any depth, so no walk recurses: each keeps its own stack of the lists it is
// inside. `visit` sees every record in walk order (a node before its children, a subtree before
// the next sibling) with its depth, the list that holds it and that list's folder; returning
// true stops the walk.
function walkTree(visit, list = snippetTree) {
  const stack = [{ list, index: 0, parent: null }];
  while (stack.length > 0) {
    const frame = stack[stack.length - 1];
    if (frame.index >= frame.list.length) {
      stack.pop();
      continue;
    }
    const node = frame.list[frame.index];
    frame.index += 1;
    if (!isRecord(node)) continue;
    if (visit(node, stack.length - 1, frame.list, frame.parent) === true) return;
    const kids = childList(node);
    if (kids) stack.push({ list: kids, index: 0, parent: node });
  }
}

// The first node with this id in walk order, with the list that holds it and its folder. Ids
// are texts, but a hand-edited store may hold numbers: they are compared as text.
function locate(id) {
  if (id === null || id === undefined) return null;
  const wanted = String(id);
  let found = null;
  walkTree((node, depth, list, parent) => {
    if (String(node.id) !== wanted) return false;
    found = { node, list, parent };
    return true;
  });
  return found;
}

function findNode(id) {
  const found = locate(id);
  return found ? found.node : null;
}

function findParentList(id) {
  const found = locate(id);
  return found ? found.list : null;
}

function findParentId(id) {
  const found = locate(id);
  if (!found) return null;
  return found.parent ? String(found.parent.id) : 'root';
}

function isFolder(node) {
  return isRecord(node) && node.type === 'folder';
}

function findFolder(id) {
  if (id === null || id === undefined) return null;
  const node = findNode(id);
  return isFolder(node) ? node : null;
}

function subtreeHolds(node, target) {
  const kids = childList(node);
  if (!kids) return false;
  let holds = false;
  walkTree((kid) => {
    holds = kid === target;
    return holds;
  }, kids);
  return holds;
}

function takeOut(list, node) {
  list.splice(list.indexOf(node), 1);
}

function removeNode(id) {
  const found = locate(id);
  if (found) takeOut(found.list, found.node);
}

function appendNode(node, folderId) {
  const folder = findFolder(folderId);
  if (!folder) {
    snippetTree.push(node);
    return;
  }
  if (!childList(folder)) folder.children = [];
  folder.children.push(node);
}

function moveNode(id, targetFolderId) {
  if (id === targetFolderId) return;
  const found = locate(id);
  if (!found) return;
  let target = null;
  if (targetFolderId !== null && targetFolderId !== undefined) {
    target = findFolder(targetFolderId);
    if (!target || subtreeHolds(found.node, target)) return;
  }
  takeOut(found.list, found.node);
  if (!target) {
    snippetTree.push(found.node);
    return;
  }
  if (!childList(target)) target.children = [];
  target.children.push(found.node);
  target.isOpen = true;
}

function newId() {
  return String(Date.now());
}

// The default tree is shown in place of a stored text that is no tree; the first tree write
// would replace that text, so it is copied aside first and the user is told, once per text.
// An empty list or null holds nothing to lose.
function loadSnippets() {
  const stored = readStored(TREE_KEY);
  if (!stored) return;
  let parsed;
  try {
    parsed = JSON.parse(stored);
  } catch (err) {
    console.error('Erro ao carregar snippets do localStorage', err);
    keepUnreadable(stored);
    return;
  }
  if (Array.isArray(parsed)) {
    if (parsed.length > 0) snippetTree = parsed;
  } else if (parsed !== null) {
    keepUnreadable(stored);
  }
}

function keepUnreadable(text) {
  if (readStored(UNREADABLE_TREE_KEY) === text) return; // kept and told at an earlier start
  try {
    localStorage.setItem(UNREADABLE_TREE_KEY, text);
  } catch (err) {
    console.error('Erro ao guardar a biblioteca ilegível:', err);
    treeWritable = false;
    showNotice('notice_library_unreadable');
    return;
  }
  showNotice('notice_library_kept');
}

function saveSnippets() {
  if (!treeWritable) {
    showNotice('notice_library_unreadable');
    return false;
  }
  return writeStored(TREE_KEY, JSON.stringify(snippetTree));
}

// ---------------------------------------------------------------------------------------------
// Native sync. The shell installs `vantrelInvoke(command, args)` before this script runs; it
// returns a promise of the command's reply. Pushes are never awaited.

function buildTriggerTable() {
  // No prototype, so a trigger such as "__proto__" becomes a member like any other.
  const table = Object.create(null);
  walkTree((node) => {
    if (node.type === 'snippet' && typeof node.name === 'string' &&
        typeof node.content === 'string' && node.content !== '') {
      table[node.name] = node.content;
    }
    return false;
  });
  return table;
}

function nativeBridge() {
  return typeof globalThis.vantrelInvoke === 'function' ? globalThis.vantrelInvoke : null;
}

function callNative(invoke, command, args) {
  try {
    return Promise.resolve(invoke(command, args));
  } catch (err) {
    return Promise.reject(err);
  }
}

// Gives whether the tree write that goes with this push can last: true outside the shell, else a
// promise that settles with the push, once the shell's verdict for it (if any) has come.
function syncSnippets() {
  const snippets = buildTriggerTable();
  const invoke = nativeBridge();
  if (!invoke) {
    console.warn('Ponte nativa não detectada: a página provavelmente está rodando fora do aplicativo desktop.',
      new ReferenceError('vantrelInvoke is not defined'));
    return true;
  }
  const verdictsBefore = disk.verdicts;
  const lasting = () => disk.verdicts === verdictsBefore || disk.lasting;
  return callNative(invoke, 'update_snippets_state', { snippets }).then(
    () => {
      console.log('Snippets sincronizados com o lado nativo.');
      return lasting();
    },
    (err) => {
      console.error('Erro ao sincronizar snippets no backend:', err);
      return lasting();
    },
  );
}

function syncSettings() {
  const settings = { dateFormat: els.dateFormat.value, timeFormat: els.timeFormat.value };
  const invoke = nativeBridge();
  if (!invoke) return;
  callNative(invoke, 'update_settings', { settings }).then(
    () => console.log('Configurações enviadas ao lado nativo.'),
    (err) => console.error('Erro ao enviar configurações:', err),
  );
}

// ---------------------------------------------------------------------------------------------
// Tree view: rendering, search, selection, drag and drop.

const SVG_NS = 'http://www.w3.org/2000/svg';

function makeIcon(build) {
  const svg = document.createElementNS(SVG_NS, 'svg');
  for (const [name, value] of [['width', '16'], ['height', '16'], ['viewBox', '0 0 24 24'],
    ['fill', 'none'], ['stroke', 'currentColor'], ['stroke-width', '2'],
    ['stroke-linecap', 'round'], ['stroke-linejoin', 'round']]) {
    svg.setAttribute(name, value);
  }
  build(svg);
  return svg;
}

function svgChild(svg, tag, attrs) {
  const child = document.createElementNS(SVG_NS, tag);
  for (const [name, value] of Object.entries(attrs)) child.setAttribute(name, value);
  svg.appendChild(child);
}

const CHEVRON_OPEN = '6 9 12 15 18 9';
const CHEVRON_CLOSED = '9 18 15 12 9 6';
const folderGlyph = makeIcon((svg) => {
  svgChild(svg, 'path', { d: 'M22 19a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h5l2 3h9a2 2 0 0 1 2 2z' });
});

function makeElement(tag, className, text) {
  const element = document.createElement(tag);
  if (className) element.className = className;
  if (text !== undefined) element.textContent = text;
  return element;
}

function searchText() {
  return els.searchInput.value;
}

function containsFilter(value, needle) {
  return typeof value === 'string' && value.toLowerCase().includes(needle);
}

function ownTextMatches(node, needle) {
  return containsFilter(node.name, needle) ||
    (Boolean(node.description) && containsFilter(node.description, needle));
}

// Only direct children lift a folder into the results; deeper matches do not.
function isShown(node, needle) {
  if (needle === '') return true;
  if (ownTextMatches(node, needle)) return true;
  if (node.type !== 'folder') return false;
  const kids = childList(node);
  return Boolean(kids) && kids.some((kid) => isRecord(kid) && ownTextMatches(kid, needle));
}

// Every render draws the list afresh from the tree, but a node keeps its row elements from one
// render to the next: with a large library a search keystroke would otherwise rebuild and lay
// out thousands of rows. What a row shows is rewritten below whenever it differs.
const rowOfNode = new WeakMap();

function makeRow(node) {
  const item = makeElement('li', 'tree-node');
  item.draggable = true;
  // A tree to assistive technology: the nested lists only lay rows out, each row tells its level.
  item.setAttribute('role', 'treeitem');
  item.setAttribute('aria-selected', 'false');
  const row = { kind: node.type, item, id: undefined, indent: '', open: undefined, level: 0 };
  if (node.type === 'folder') {
    row.header = makeElement('div', 'folder-header');
    row.chevron = makeIcon((svg) => svgChild(svg, 'polyline', { points: CHEVRON_CLOSED }));
    row.name = makeElement('span', 'folder-name');
    row.header.append(row.chevron, folderGlyph.cloneNode(true), row.name);
    // Drawn open, a folder's rows follow its item in this list, not inside the item.
    row.nested = makeElement('ul', 'tree-children');
    row.nested.setAttribute('role', 'none');
  } else {
    row.header = makeElement('div', 'snippet-header');
    row.name = makeElement('span', 'snippet-item-trigger');
    row.desc = makeElement('span', 'snippet-item-desc');
    row.header.append(row.name, row.desc);
  }
  item.appendChild(row.header);
  return row;
}

function setText(element, value) {
  const text = String(value ?? '');
  if (element.textContent !== text) element.textContent = text;
}

// Rows are indented by their depth up to this many levels; deeper ones would be pushed out of
// the column, out of reach of the pointer.
const INDENT_LIMIT = 12;

function rowFor(node, depth, open) {
  let row = rowOfNode.get(node);
  if (!row || row.kind !== node.type) {
    row = makeRow(node);
    rowOfNode.set(node, row);
  }
  const selected = selectedId !== null && String(node.id) === selectedId;
  const className = selected ? 'tree-node active' : 'tree-node';
  if (row.item.className !== className) {
    row.item.className = className;
    row.item.setAttribute('aria-selected', String(selected));
  }
  if (row.level !== depth + 1) {
    row.level = depth + 1;
    row.item.setAttribute('aria-level', String(row.level));
  }
  const indent = `${Math.min(depth, INDENT_LIMIT)}rem`;
  if (row.indent !== indent) {
    row.indent = indent;
    row.item.style.paddingLeft = indent;
  }
  const id = String(node.id);
  if (row.id !== id) {
    row.id = id;
    row.item.dataset.id = id;
    row.header.dataset.id = id;
  }
  setText(row.name, node.name);
  if (row.desc) setText(row.desc, node.description);
  if (row.chevron && row.open !== open) {
    row.open = open;
    row.chevron.setAttribute('class', open ? 'folder-icon open' : 'folder-icon');
    row.item.setAttribute('aria-expanded', String(open));
    row.chevron.firstChild.setAttribute('points', open ? CHEVRON_OPEN : CHEVRON_CLOSED);
  }
  return row;
}

// Makes `parent`'s children exactly `wanted`, in order, touching only what differs. When most
// of them go, all go at once: removing rows one by one costs far more than re-adding the few.
function placeChildren(parent, wanted) {
  const keep = new Set(wanted);
  const leaving = Array.from(parent.children).filter((child) => !keep.has(child));
  if (leaving.length > 64 && leaving.length * 2 > parent.children.length) {
    parent.replaceChildren(...wanted);
    return;
  }
  for (const child of leaving) child.remove();
  let cursor = parent.firstElementChild;
  for (const element of wanted) {
    if (element === cursor) cursor = cursor.nextElementSibling;
    else parent.insertBefore(element, cursor);
  }
}

// Deeper than this, a folder's rows go into the innermost nested list instead of one of their
// own: the browser lays nested elements out recursively and dies of a deep enough nesting.
// Rows are indented by their depth either way.
const NESTED_LIST_LIMIT = 32;

// Rows are drawn a batch at a time: a keystroke that brings back thousands of rows lays out only
// what fills the list and a little more. A spacer stands in for the rows not drawn yet, exactly
// as tall as they will be, so the scroll bar shows the whole list and no drawn row moves when
// more are drawn below it.
const ROW_BATCH = 60;

// Rows of one kind are all of one height: every text in them is kept to one line. A snippet
// without a description is shorter than one with it.
function rowKind(node) {
  if (node.type === 'folder') return 'folder';
  return String(node.description ?? '') === '' ? 'bare' : 'snippet';
}

const rowBatch = {
  filter: '',
  limit: ROW_BATCH,
  // Rows of each kind the filter shows but that are not drawn.
  leftOut: { folder: 0, snippet: 0, bare: 0 },
  // Distance from one row's top to the next one's, by kind, measured on the page (it follows
  // the fonts); null until needed.
  pitch: null,
  spacer: makeElement('li', 'tree-spacer'),

  // A new filter shows its first rows, from the top of the list.
  startOver(filter) {
    this.filter = filter;
    this.limit = ROW_BATCH;
  },

  drawMore(count) {
    this.limit += Math.max(count, ROW_BATCH);
    renderTree(searchText());
  },

  leftOutCount() {
    return this.leftOut.folder + this.leftOut.snippet + this.leftOut.bare;
  },

  spacerHeight() {
    if (!this.pitch) this.pitch = measureRowPitch();
    const { folder, snippet, bare } = this.leftOut;
    return folder * this.pitch.folder + snippet * this.pitch.snippet + bare * this.pitch.bare;
  },
};
rowBatch.spacer.setAttribute('aria-hidden', 'true');
rowBatch.spacer.setAttribute('role', 'none');

// Two stand-in rows of each kind, laid out at the end of the list and taken away at once.
function measureRowPitch() {
  const samples = {
    folder: { type: 'folder', name: 'x' },
    snippet: { type: 'snippet', name: 'x', description: 'x' },
    bare: { type: 'snippet', name: 'x', description: '' },
  };
  const probes = [];
  for (const node of Object.values(samples)) {
    for (let i = 0; i < 2; i += 1) {
      const row = makeRow(node);
      setText(row.name, node.name);
      if (row.desc) setText(row.desc, node.description);
      probes.push(row.item);
    }
  }
  els.snippetList.append(...probes);
  const pitch = {};
  Object.keys(samples).forEach((kind, index) => {
    pitch[kind] = probes[2 * index + 1].getBoundingClientRect().top - probes[2 * index].getBoundingClientRect().top;
  });
  for (const probe of probes) probe.remove();
  return pitch;
}

// Walks without recursion (see walkTree); each frame collects the rows of one list element.
// A frame past the nesting limit adds its rows to its parent's collection. Past the row limit
// the walk only counts the rows it would draw, by kind, into `leftOut`. The list's own rows go
// to `topRows`, for the caller to place.
function drawRows(needle, limit, topRows, leftOut) {
  const stack = [{ list: snippetTree, index: 0, depth: 0, rows: topRows, box: els.snippetList }];
  let drawn = 0;
  while (stack.length > 0) {
    const frame = stack[stack.length - 1];
    if (frame.index >= frame.list.length) {
      stack.pop();
      if (frame.box && frame.box !== els.snippetList) placeChildren(frame.box, frame.rows);
      continue;
    }
    const node = frame.list[frame.index];
    frame.index += 1;
    if (!isRecord(node) || (node.type !== 'folder' && node.type !== 'snippet')) continue;
    if (!isShown(node, needle)) continue;
    const open = node.type === 'folder' && (needle !== '' || node.isOpen === true);
    const kids = childList(node);
    if (drawn >= limit) {
      leftOut[rowKind(node)] += 1;
      if (open && kids) stack.push({ list: kids, index: 0, depth: frame.depth + 1, rows: [], box: null });
      continue;
    }
    drawn += 1;
    const row = rowFor(node, frame.depth, open);
    frame.rows.push(row.item);
    if (!open || !kids) continue;
    const depth = frame.depth + 1;
    if (frame.box && depth <= NESTED_LIST_LIMIT) {
      frame.rows.push(row.nested);
      stack.push({ list: kids, index: 0, depth, rows: [], box: row.nested });
    } else {
      stack.push({ list: kids, index: 0, depth, rows: frame.rows, box: null });
    }
  }
}

function renderTree(filter) {
  const newFilter = filter !== rowBatch.filter;
  if (newFilter) rowBatch.startOver(filter);
  const topRows = [];
  rowBatch.leftOut = { folder: 0, snippet: 0, bare: 0 };
  drawRows(filter.toLowerCase(), rowBatch.limit, topRows, rowBatch.leftOut);
  // Sized before the rows are placed: a measure with the spacer out would cut the scroll offset.
  if (rowBatch.leftOutCount() > 0) {
    rowBatch.spacer.style.height = `${rowBatch.spacerHeight()}px`;
    topRows.push(rowBatch.spacer);
  }
  placeChildren(els.snippetList, topRows);
  // The list was scrolled for the old filter's rows; the new ones start at its top.
  if (newFilter) els.snippetList.scrollTop = 0;
  rebuildFolderOptions();
}

// Draws the rows from the view down to one view below it, however far the list was scrolled
// (a jump on the scroll bar lands deep in the spacer).
function onListScroll() {
  if (rowBatch.leftOutCount() === 0) return;
  const list = els.snippetList;
  const drawnEnd = rowBatch.spacer.getBoundingClientRect().top - list.getBoundingClientRect().top;
  const wanted = 2 * list.clientHeight - drawnEnd;
  if (wanted <= 0) return;
  const { folder, snippet, bare } = rowBatch.pitch ?? measureRowPitch();
  rowBatch.drawMore(Math.ceil(wanted / Math.min(folder, snippet, bare)));
}

// The fonts decide the rows' heights: once another has arrived, the spacer is measured again.
function followFonts() {
  document.fonts?.addEventListener('loadingdone', () => {
    rowBatch.pitch = null;
    if (rowBatch.leftOutCount() > 0) rowBatch.spacer.style.height = `${rowBatch.spacerHeight()}px`;
  });
}

function selectNode(id, kind) {
  selectedId = id;
  if (kind === 'folder') {
    currentFolderId = id;
    showEmptyState();
  } else {
    const node = findNode(id);
    if (node) {
      currentFolderId = null;
      openInEditor(node);
    }
  }
  renderTree(searchText());
}

function onListClick(event) {
  const header = event.target.closest('.folder-header, .snippet-header');
  if (!header || !els.snippetList.contains(header)) return;
  event.stopPropagation();
  const id = header.dataset.id;
  if (header.classList.contains('folder-header')) {
    const folder = findNode(id);
    if (folder && searchText() === '') folder.isOpen = !folder.isOpen;
    selectNode(id, 'folder');
  } else {
    selectNode(id, 'snippet');
  }
}

function rowOf(target) {
  const row = target instanceof Element ? target.closest('.tree-node') : null;
  return row && els.snippetList.contains(row) ? row : null;
}

function isFolderRow(row) {
  return row.firstElementChild !== null && row.firstElementChild.classList.contains('folder-header');
}

function clearDragMarks() {
  for (const row of els.snippetList.querySelectorAll('.drag-over')) row.classList.remove('drag-over');
}

function onRowDragStart(event) {
  const row = rowOf(event.target);
  if (!row) return;
  draggedId = row.dataset.id;
  event.dataTransfer.effectAllowed = 'move';
  event.dataTransfer.setData('text/plain', draggedId);
}

function onRowDragEnd() {
  draggedId = null;
  clearDragMarks();
}

// The whole list accepts the drag; a folder's header also shows where the row would land.
function onListDragOver(event) {
  // The spacer stands for rows not drawn yet: there is nothing there to drop on.
  if (event.target === rowBatch.spacer) return;
  event.preventDefault();
  event.dataTransfer.dropEffect = 'move';
  const row = rowOf(event.target);
  if (row && isFolderRow(row) && event.target.closest('.folder-header')) row.classList.add('drag-over');
}

function onListDragEnter(event) {
  if (event.target === rowBatch.spacer) return;
  event.preventDefault();
  event.dataTransfer.dropEffect = 'move';
}

function onListDragLeave(event) {
  const row = rowOf(event.target);
  if (row) row.classList.remove('drag-over');
}

// Gives whether the change is stored to last, as syncSnippets does.
function treeChanged() {
  renderTree(searchText());
  const lasting = syncSnippets();
  return saveSnippets() && lasting;
}

function onListDrop(event) {
  event.preventDefault();
  const moving = draggedId;
  draggedId = null;
  clearDragMarks();
  if (moving === null) return;

  const row = rowOf(event.target);
  if (row) {
    if (!isFolderRow(row)) return;
    const targetId = row.dataset.id;
    const target = findFolder(targetId);
    const dragged = findNode(moving);
    if (moving === targetId || (target && dragged && subtreeHolds(dragged, target))) return;
    moveNode(moving, targetId);
    treeChanged();
  } else if (event.target === els.snippetList) {
    moveNode(moving, null);
    treeChanged();
  }
}

// ---------------------------------------------------------------------------------------------
// Editor, folder drop-down, status line, placeholders and the highlight backdrop.

function show(element) {
  element.classList.remove('hidden');
}

function hide(element) {
  element.classList.add('hidden');
}

function openInEditor(node) {
  els.trigger.value = node.name ?? '';
  els.desc.value = node.description ?? '';
  els.content.value = node.content ?? '';
  refreshHighlight();
  showFolderChoice(findParentId(node.id) ?? 'root');
  showEditor();
  els.btnDelete.style.display = 'flex';
}

function showEmptyState() {
  hide(els.editor);
  show(els.emptyState);
  refreshPulse();
}

function showEditor() {
  hide(els.emptyState);
  show(els.editor);
  refreshPulse();
}

function newSnippet() {
  selectedId = null;
  els.trigger.value = '';
  els.desc.value = '';
  els.content.value = '';
  refreshHighlight();
  showFolderChoice(currentFolderId ?? 'root');
  renderTree(searchText());
  syncSnippets();
  saveSnippets();
  showEditor();
  els.btnDelete.style.display = 'none';
  els.trigger.focus();
}

function saveSnippet() {
  const name = els.trigger.value.trim();
  const description = els.desc.value.trim();
  const content = els.content.value.trim();
  if (name === '') {
    showStatus(translate('status_trigger_required'), 'var(--danger)');
    return;
  }
  const chosen = chosenFolderId();
  const folderId = chosen !== 'root' && findFolder(chosen) ? chosen : 'root';

  const existing = selectedId === null ? null : findNode(selectedId);
  if (existing && existing.type === 'snippet') {
    existing.name = name;
    existing.description = description;
    existing.content = content;
    if (folderId !== findParentId(existing.id)) moveNode(existing.id, folderId === 'root' ? null : folderId);
  } else {
    const node = { id: newId(), type: 'snippet', name, description, content };
    appendNode(node, folderId === 'root' ? null : folderId);
    selectedId = node.id;
    els.btnDelete.style.display = 'flex';
  }
  reportSave(treeChanged(), 'status_saved');
}

function openDeleteDialog() {
  openDialog(els.confirmModal, els.btnModalCancel, () => closeDialog(els.confirmModal));
}

function deleteSnippet() {
  if (selectedId === null) return;
  removeNode(selectedId);
  selectedId = null;
  showEmptyState();
  closeDialog(els.confirmModal);
  treeChanged();
}

function openNewFolderDialog() {
  els.newFolderInput.value = '';
  openDialog(els.newFolderModal, els.newFolderInput, () => closeDialog(els.newFolderModal));
}

function createFolder() {
  const name = els.newFolderInput.value.trim();
  closeDialog(els.newFolderModal);
  if (name === '') return;
  appendNode({ id: newId(), type: 'folder', name, isOpen: true, children: [] }, currentFolderId);
  treeChanged();
}

// The entry shows one line cut with an ellipsis; past this length a path only costs memory
// (its length grows with the depth, the sum of all labels with its square).
const PATH_LABEL_LIMIT = 512;

function boundedPath(label) {
  return label.length > PATH_LABEL_LIMIT ? label.slice(0, PATH_LABEL_LIMIT) : label;
}

function folderEntry(value, label) {
  const entry = makeElement('div', 'select-item', label);
  entry.dataset.value = value;
  return entry;
}

function rebuildFolderOptions() {
  const entries = document.createDocumentFragment();
  entries.appendChild(folderEntry('root', translate('root_folder')));
  // The label of the folder at each depth of the current path.
  const labels = [];
  walkTree((node, depth) => {
    if (!isFolder(node)) return false;
    const name = String(node.name ?? '');
    const parentLabel = depth > 0 ? labels[depth - 1] : null;
    labels[depth] = parentLabel === null ? name : boundedPath(`${parentLabel} / ${name}`);
    entries.appendChild(folderEntry(node.id, labels[depth]));
    return false;
  });
  els.folderOptions.replaceChildren(entries);
}

function setFolderChoice(value, label) {
  els.folderSelect.dataset.value = value;
  els.folderName.textContent = label;
}

function chosenFolderId() {
  return els.folderSelect.dataset.value || 'root';
}

function showFolderChoice(id) {
  const folder = id === 'root' ? null : findFolder(id);
  if (folder) setFolderChoice(id, folder.name ?? '');
  else setFolderChoice('root', translate('root_folder'));
}

function onFolderOptionClick(event) {
  const entry = event.target.closest('.select-item');
  if (!entry) return;
  event.stopPropagation();
  setFolderChoice(entry.dataset.value, entry.textContent);
  hide(els.folderOptions);
}

// "Saved" only for a write that lasts; inside the shell that is known when the push settles.
function reportSave(outcome, savedKey) {
  const report = (lasting) => {
    if (lasting) showStatus(translate(savedKey), 'var(--primary)');
    else showStatus(translate('status_not_stored'), 'var(--danger)');
  };
  if (outcome instanceof Promise) outcome.then(report);
  else report(outcome);
}

// Each message restarts the clear, so a newer message is never cut short by an older timer.
function showStatus(text, colour) {
  els.status.textContent = text;
  els.status.style.color = colour;
  clearTimeout(statusTimer);
  statusTimer = setTimeout(() => {
    els.status.textContent = '';
  }, 3000);
}

// Inserted as typing is, so the text area's own undo takes the token back and keeps what was
// typed before; a direct edit of the value would empty the undo history.
function insertPlaceholder(token) {
  if (selectedId === null && els.trigger.value === '') return;
  const area = els.content;
  const start = area.selectionStart;
  const end = area.selectionEnd;
  area.focus();
  area.setSelectionRange(start, end);
  if (!document.execCommand('insertText', false, token)) area.setRangeText(token, start, end, 'end');
  area.setSelectionRange(start + token.length, start + token.length);
  refreshHighlight();
}

function escapeMarkup(text) {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

function refreshHighlight() {
  const text = els.content.value;
  let markup = escapeMarkup(text).replace(/\{\{[^}]+\}\}/g,
    (token) => `<span class="macro-highlight">${token}</span>`);
  // A trailing line break opens an empty last line in the text area; give the backdrop one too.
  if (text.endsWith('\n')) markup += ' ';
  els.backdrop.innerHTML = markup;
  syncBackdropScroll();
}

function syncBackdropScroll() {
  els.backdrop.scrollTop = els.content.scrollTop;
  els.backdrop.scrollLeft = els.content.scrollLeft;
}

// ---------------------------------------------------------------------------------------------
// Dialogs. One is open at a time, and while it is it holds the keyboard: the focus starts on its
// first field or its safe button, Tab goes round inside it, Escape does what its Cancel does, and
// the focus goes back where it was once it closes.

const dialog = { overlay: null, opener: null, cancel: null };

function openDialog(overlay, first, cancel) {
  dialog.overlay = overlay;
  dialog.opener = document.activeElement;
  dialog.cancel = cancel;
  show(overlay);
  first.focus();
}

function closeDialog(overlay) {
  hide(overlay);
  if (dialog.overlay !== overlay) return;
  const { opener } = dialog;
  dialog.overlay = null;
  dialog.opener = null;
  dialog.cancel = null;
  // The opener may be gone with what the dialog did (the delete button of a deleted snippet).
  if (opener instanceof HTMLElement && opener !== document.body && opener.getClientRects().length > 0) opener.focus();
  else if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
}

function focusStops(box) {
  return Array.from(box.querySelectorAll('button, input, select, textarea, [tabindex]'))
    .filter((element) => !element.disabled && element.tabIndex >= 0 && element.getClientRects().length > 0);
}

function onDialogKey(event) {
  if (!dialog.overlay) return;
  if (event.key === 'Escape') {
    if (event.isComposing) return;
    event.preventDefault();
    dialog.cancel();
    return;
  }
  if (event.key !== 'Tab') return;
  const stops = focusStops(dialog.overlay);
  const at = stops.indexOf(document.activeElement);
  let next = null;
  if (at === -1) next = event.shiftKey ? stops.at(-1) : stops[0];
  else if (event.shiftKey && at === 0) next = stops.at(-1);
  else if (!event.shiftKey && at === stops.length - 1) next = stops[0];
  if (next || stops.length === 0) event.preventDefault();
  next?.focus();
}

// Focus that reaches the page behind (a click through, a shortcut) is brought back.
function onDialogFocus(event) {
  if (dialog.overlay && !dialog.overlay.contains(event.target)) focusStops(dialog.overlay)[0]?.focus();
}

// ---------------------------------------------------------------------------------------------
// Languages and the settings dialog.

function translate(key) {
  const table = Object.hasOwn(translations, currentLanguage)
    ? translations[currentLanguage]
    : translations[FALLBACK_LANGUAGE];
  return Object.hasOwn(table, key) && table[key] ? table[key] : key;
}

function applyLanguage(code) {
  currentLanguage = code;
  const stored = writeStored(LANGUAGE_KEY, code);
  for (const element of document.querySelectorAll('[data-i18n]')) {
    const key = element.getAttribute('data-i18n');
    if (key) element.textContent = translate(key);
  }
  for (const element of document.querySelectorAll('[data-i18n-placeholder]')) {
    const key = element.getAttribute('data-i18n-placeholder');
    if (key) element.placeholder = translate(key);
  }
  for (const element of document.querySelectorAll('[data-i18n-title]')) {
    const key = element.getAttribute('data-i18n-title');
    if (key) element.title = translate(key);
  }
  // An icon-only button shows its name only as a tooltip, the search box only as a placeholder:
  // each is given as the accessible name as well.
  for (const button of document.querySelectorAll('button[data-i18n-title]')) button.setAttribute('aria-label', button.title);
  els.searchInput.setAttribute('aria-label', els.searchInput.placeholder);
  if (els.language) els.language.value = code;
  rebuildFolderOptions();
  return stored;
}

function loadFormatSettings() {
  const dateFormat = readStored(DATE_FORMAT_KEY);
  if (dateFormat) els.dateFormat.value = dateFormat;
  const timeFormat = readStored(TIME_FORMAT_KEY);
  if (timeFormat) els.timeFormat.value = timeFormat;
}

// Closed without saving, the dialog's fields go back to what is in force.
function openSettings() {
  const shown = { language: els.language.value, date: els.dateFormat.value, time: els.timeFormat.value };
  openDialog(els.settingsModal, els.language, () => {
    els.language.value = shown.language;
    els.dateFormat.value = shown.date;
    els.timeFormat.value = shown.time;
    closeDialog(els.settingsModal);
  });
}

function saveSettings() {
  let stored = true;
  if (els.language.value !== currentLanguage) stored = applyLanguage(els.language.value);
  stored = writeStored(DATE_FORMAT_KEY, els.dateFormat.value) && stored;
  stored = writeStored(TIME_FORMAT_KEY, els.timeFormat.value) && stored;
  syncSettings();
  closeDialog(els.settingsModal);
  // No push tells whether these writes last: the disk's last verdict stands for them.
  reportSave(stored && disk.lasting, 'status_settings_saved');
}

// ---------------------------------------------------------------------------------------------
// Start-up.

function bindHandlers() {
  els.searchInput.addEventListener('input', () => renderTree(searchText()));
  els.snippetList.addEventListener('click', onListClick);
  els.snippetList.addEventListener('scroll', onListScroll, { passive: true });
  els.snippetList.addEventListener('dragstart', onRowDragStart);
  els.snippetList.addEventListener('dragend', onRowDragEnd);
  els.snippetList.addEventListener('dragenter', onListDragEnter);
  els.snippetList.addEventListener('dragover', onListDragOver);
  els.snippetList.addEventListener('dragleave', onListDragLeave);
  els.snippetList.addEventListener('drop', onListDrop);

  els.btnNew.addEventListener('click', newSnippet);
  els.btnSave.addEventListener('click', saveSnippet);
  els.btnDelete.addEventListener('click', openDeleteDialog);
  els.btnModalCancel.addEventListener('click', () => closeDialog(els.confirmModal));
  els.btnModalConfirm.addEventListener('click', deleteSnippet);
  els.btnNewFolder.addEventListener('click', openNewFolderDialog);
  els.btnNewFolderConfirm.addEventListener('click', createFolder);
  els.btnNewFolderCancel.addEventListener('click', () => closeDialog(els.newFolderModal));
  els.newFolderInput.addEventListener('keydown', (event) => {
    // Enter also commits an input-method composition; that one must not create the folder.
    if (event.isComposing || event.key !== 'Enter') return;
    // Kept from the button that gets the focus back, which would take the Enter as a click.
    event.preventDefault();
    createFolder();
  });
  document.addEventListener('keydown', onDialogKey, true);
  document.addEventListener('focusin', onDialogFocus);

  els.folderSelect.querySelector('.select-selected').addEventListener('click', () => {
    els.folderOptions.classList.toggle('hidden');
  });
  els.folderOptions.addEventListener('click', onFolderOptionClick);
  // Seen while the click goes down, so a handler that stops it (a tree row's) cannot keep the
  // list open.
  document.addEventListener('click', (event) => {
    if (!els.folderSelect.contains(event.target)) hide(els.folderOptions);
  }, true);

  els.cmdCursor.addEventListener('click', () => insertPlaceholder('{{cursor}}'));
  els.cmdDate.addEventListener('click', () => insertPlaceholder('{{date}}'));
  els.cmdDateOnly.addEventListener('click', () => insertPlaceholder('{{date_only}}'));
  els.cmdTimeOnly.addEventListener('click', () => insertPlaceholder('{{time_only}}'));
  els.content.addEventListener('input', refreshHighlight);
  els.content.addEventListener('scroll', syncBackdropScroll);

  els.notice.addEventListener('click', dismissNotice);
  els.btnSettings.addEventListener('click', openSettings);
  els.btnSettingsClose.addEventListener('click', saveSettings);
}

const WEB_FONT_URL = 'https://fonts.googleapis.com/css2?family=Inter:wght@400;500;600;700&display=swap';

// Linked from the script rather than imported by the style sheet: a style sheet the document
// waits for holds back this module, so a font service that never answers left the list empty
// and the engine without its triggers. Linked late, it blocks nothing; the font is swapped in
// whenever it arrives.
function linkWebFont() {
  const link = document.createElement('link');
  link.rel = 'stylesheet';
  link.crossOrigin = 'anonymous';
  link.href = WEB_FONT_URL;
  document.head.appendChild(link);
}

// The empty state's pulse is its style sheet animation (3 s, each half eased in and out), held
// paused and moved on by a timer, only while the empty state shows in a focused, visible window.
// Left to run, the web view draws and presents the whole window at every display frame for an
// icon that changes by a fraction of a pixel, and each drawing costs about as much as a page
// change. Instead it is shown at the moments the eased curve has moved on by one equal step:
// 10 steps a half, so about 11 updates a second while it moves fastest, few at its turns, and
// under 7 a second on average.
const PULSE_STEPS_PER_HALF = 10;
// Held exactly on one of its keyframes, the web view keeps redrawing a paused animation without
// end; a millisecond later the icon looks the same (the curve is flat at its turns).
const PULSE_OFF_KEYFRAME_MS = 1;
const PULSE_EARLY_MS = 4;

const pulse = { timer: null, animation: null, origin: 0, focused: true, steps: null, shown: -1 };

// Within one cycle of `duration` ms. Ease-in-out's output is 3t² - 2t³ of the curve parameter t,
// whose inverse has a closed form; its time is the curve's x at t.
function pulseStepTimes(duration) {
  const half = duration / 2;
  const times = [0];
  for (let k = 1; k < PULSE_STEPS_PER_HALF; k += 1) {
    const t = 0.5 - Math.sin(Math.asin(1 - (2 * k) / PULSE_STEPS_PER_HALF) / 3);
    times.push(half * (3 * (1 - t) ** 2 * t * 0.42 + 3 * (1 - t) * t * t * 0.58 + t ** 3));
  }
  return [...times, ...times.map((time) => half + time)].map((time) => time + PULSE_OFF_KEYFRAME_MS);
}

function pulseTick() {
  const { animation } = pulse;
  const { duration } = animation.effect.getTiming();
  pulse.steps ??= pulseStepTimes(duration);
  const at = (performance.now() - pulse.origin) % duration;
  // A timer may fire a little early (and the clock is coarse): a step due within a few ms is
  // shown now. Each step is set once; setting it again would draw the window again.
  const step = Math.max(0, pulse.steps.findLastIndex((time) => time <= at + PULSE_EARLY_MS));
  if (step !== pulse.shown) {
    pulse.shown = step;
    animation.currentTime = pulse.steps[step];
  }
  const next = pulse.steps[step + 1] ?? duration;
  pulse.timer = setTimeout(pulseTick, Math.max(next - at, PULSE_EARLY_MS));
}

function refreshPulse() {
  const wanted = pulse.focused && document.visibilityState === 'visible' && !els.emptyState.classList.contains('hidden');
  if (!wanted) {
    clearTimeout(pulse.timer);
    pulse.timer = null;
    return;
  }
  // A hidden empty state drops its animation; shown again, it has a new one, at its start.
  const animation = els.emptyState.querySelector('.icon-pulse')?.getAnimations()[0] ?? null;
  if (animation !== pulse.animation) {
    pulse.animation = animation;
    pulse.shown = -1;
    animation?.pause();
  }
  if (!animation || pulse.timer !== null) return;
  // Goes on from where it was held.
  pulse.origin = performance.now() - (animation.currentTime ?? 0);
  pulseTick();
}

function followWindowAttention() {
  pulse.focused = document.hasFocus();
  window.addEventListener('focus', (event) => {
    if (event.target !== window) return;
    pulse.focused = true;
    refreshPulse();
  });
  window.addEventListener('blur', (event) => {
    if (event.target !== window) return;
    pulse.focused = false;
    refreshPulse();
  });
  document.addEventListener('visibilitychange', refreshPulse);
  // The style sheet may come after this script has run: its animation starts the timer then.
  els.emptyState.addEventListener('animationstart', refreshPulse);
  refreshPulse();
}

function initApp() {
  linkWebFont();
  followWindowAttention();
  followFonts();
  if (!storageLasts) showNotice('notice_storage_unwritable');
  tellDamagedStorage();
  // The engine expands nothing until both pushes are made: a step that fails on odd stored
  // data is logged and the start goes on, so the pushes are made whatever the drawing does.
  const steps = [() => applyLanguage(currentLanguage), loadFormatSettings, loadSnippets, () => renderTree(''),
    bindHandlers];
  for (const step of steps) {
    try {
      step();
    } catch (err) {
      console.error('Erro ao iniciar a página:', err);
    }
  }
  syncSnippets();
  syncSettings();
}

initApp();
