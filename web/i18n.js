// The words of the page's own controls, in English and Japanese: its buttons and headings. Every
// sentence about the files and the kinds it takes comes from the C++ (tavikWords, tavikSentences),
// in the same two languages: the title, the intro, the drop hint and the note on the files to put
// back too.

// Digits in groups of three, as "en-US" writes them, without the locale's number formatting: its
// first use in a tab loads the browser's locale data, which held up the first draw of the list
// by 20 ms.
export const number = (value) => String(Math.trunc(Number(value))).replace(/\B(?=(\d{3})+$)/g, ",");

const en = {
  lang: "en",
  privacy: "Nothing leaves this computer: the files are read here, in this page, and never uploaded.",
  switchLanguage: "日本語",
  switchLanguageLabel: "表示を日本語にする",
  choose: "Add files",
  chooseFolder: "Add a folder",
  order: "Files, in the order they are read",
  orderNote: "These files are one set, read in this order, each on its own.",
  putFiles: "Files to put back into the images",
  moveUp: (name) => `Move ${name} up`,
  moveDown: (name) => `Move ${name} down`,
  remove: (name) => `Remove ${name}`,
  clearAll: "Remove all",
  download: (count) => `Download the ${count} files (.zip)`,
  downloadChanged: "Download the changed images",
  downloadRepaired: "Download the repaired images",
  filesHeading: "Files and images",
  disksHeading: "Disks of the set",
  mapsHeading: "Sector maps",
  cancel: "Cancel",
  cancelled: "Stopped: the files were not read to the end. Add files, or remove one, to start again.",
  cancelledPick: "Stopped: the files added last were not read to the end, and are out of the list again.",
  showAll: (count) => `${number(count)} entries: show them`,
  mapLabel: (label) => `Sector map: ${label}`,
  bytes: (n) => (n === 1 ? "1 byte" : `${number(n)} bytes`),
};

const ja = {
  lang: "ja",
  privacy: "ファイルはこのコンピューターの外に出ません: このページの中で読み、送信はしません。",
  switchLanguage: "English",
  switchLanguageLabel: "Show the page in English",
  choose: "ファイルを追加",
  chooseFolder: "フォルダーを追加",
  order: "読む順のファイル",
  orderNote: "これらのファイルを1つのセットとして、この順に1つずつ読みます。",
  putFiles: "イメージに書き戻すファイル",
  moveUp: (name) => `${name}を上へ`,
  moveDown: (name) => `${name}を下へ`,
  remove: (name) => `${name}を外す`,
  clearAll: "すべて外す",
  download: (count) => `${count}個のファイルをダウンロード (.zip)`,
  downloadChanged: "変更したイメージをダウンロード",
  downloadRepaired: "修復したイメージをダウンロード",
  filesHeading: "ファイルとイメージ",
  disksHeading: "セットのディスク",
  mapsHeading: "セクタマップ",
  cancel: "中止",
  cancelled: "中止しました: ファイルは最後まで読んでいません。ファイルを追加するか外すと、最初から読み直します。",
  cancelledPick: "中止しました: 最後に追加したファイルは最後まで読んでいないので、一覧から外しました。",
  showAll: (count) => `${number(count)}件: 表示する`,
  mapLabel: (label) => `セクタマップ: ${label}`,
  bytes: (n) => `${number(n)}バイト`,
};

export const languages = { en, ja };

export function browserLanguage() {
  const preferred = navigator.languages?.[0] ?? navigator.language ?? "en";
  return preferred.toLowerCase().startsWith("ja") ? "ja" : "en";
}
