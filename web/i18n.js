// The page's words in English and Japanese. The facts come from the C++ report; these functions
// only put them into sentences.

const number = (value) => Number(value).toLocaleString("en-US");
const hex = (value) => "0x" + Number(value).toString(16).toUpperCase().padStart(2, "0");

const statusNames = {
  en: {
    0x00: "normal",
    0x10: "deleted data",
    0xa0: "ID CRC error",
    0xb0: "data CRC error",
    0xe0: "no address mark",
    0xf0: "no data mark",
  },
  ja: {
    0x00: "正常",
    0x10: "削除データ",
    0xa0: "ID CRCエラー",
    0xb0: "データCRCエラー",
    0xe0: "アドレスマークなし",
    0xf0: "データマークなし",
  },
};

const en = {
  lang: "en",
  title: "tavik: the six-disk set out of D88 images",
  intro:
    "Drop the D88 images of the set here: one file, one file a disk, or a .zip of them. The page " +
    "tells what is in them and hands back the 70 files of the set, DRIVER and the MUS files, as " +
    "tavik would write them.",
  privacy: "Nothing leaves this computer: the files are read here, in this page, and never uploaded.",
  switchLanguage: "日本語",
  switchLanguageLabel: "表示を日本語にする",
  dropHere: "Drop D88 or D77 files, or a .zip of them, anywhere on this page, or",
  choose: "Choose files",
  reading: "Reading the files…",
  order: "Files, in the order they are read",
  orderNote: "Several files are one set, in this order, each read on its own.",
  download: (count) =>
    count === 70 ? "Download the 70 files (.zip)" : `Download the ${count} files (.zip)`,
  noZip: "No zip: none of these files holds a disk of the set.",
  filesHeading: "Files and images",
  disksHeading: "Disks of the set",
  mapsHeading: "Sector maps",
  noDisks: "None of these images is a disk of the set.",
  bytes: (n) => (n === 1 ? "1 byte" : `${number(n)} bytes`),
  images: (n) => (n === 1 ? "1 image" : `${n} images`),
  columns: ["#", "role", "offset", "disk size", "media", "write protect", "tracks", "sectors", "name"],
  yes: "yes",
  no: "no",
  diskTitle: (id) =>
    id === 0 ? "game disk" : id === 5 ? "program disk" : `data disk ${id}`,
  role(image) {
    switch (image.role) {
      case "game_disk":
      case "data_disk":
      case "program_disk":
        return this.diskTitle(image.disk_id) + (image.replaced_by !== null ? ", replaced" : "");
      case "unreadable_header":
        return "none: bad header";
      case "no_track_0":
        return "none: no track 0";
      case "no_id_sector":
        return "none: no C0 H0 R1 N1";
      case "short_id_sector":
        return "none: C0 H0 R1 N1 short";
      default:
        return `none: id ${image.disk_id}`;
    }
  },
  imageOf: (index, file) => (file === null ? `image ${index}` : `image ${index} of ${file}`),
  diskLine(title, label, whole, total, replacedBy) {
    const replaced = replacedBy ? ` (its files are replaced by ${replacedBy})` : "";
    return whole === total
      ? `${title}, ${label}${replaced}: all ${total} files whole`
      : `${title}, ${label}${replaced}: ${whole} of ${total} files whole`;
  },
  state: { whole: "whole", incomplete: "not read whole", flagged: "flagged when imaged" },
  fileLine: (name, size, state) => `${name} (${number(size)} bytes): ${state}`,
  flags(sector) {
    const parts = [];
    if (sector.deleted) parts.push("deleted-data mark");
    if (sector.status !== null && sector.status !== 0) {
      parts.push(`${this.statusName(sector.status)} (status ${hex(sector.status)})`);
    }
    return parts.join(", ");
  },
  problem(sector) {
    if (sector.problem === "missing") {
      return sector.track_absent
        ? `missing: the image has no track ${sector.track}`
        : "missing: no sector with this ID in the track";
    }
    if (sector.problem === "short") {
      const cut = sector.data_size >= sector.needed ? ", the file ends inside its data" : "";
      const flags = this.flags(sector);
      return `short: ${sector.bytes} of ${sector.needed} bytes${cut}` + (flags ? `; ${flags}` : "");
    }
    return "flagged: " + this.flags(sector);
  },
  sectorLine: (s, r) => `track ${s.track}, C ${s.c} H ${s.h} ${r}`,
  statusName: (status) => statusNames.en[status] ?? "unknown status",
  note(file, note, images) {
    switch (note) {
      case "empty":
        return "no D88 image: the file is empty";
      case "archive":
        return `a ${file.archive} archive, not a D88 file: unpack it, and drop the D88 files inside`;
      case "shorter_than_header":
        return "no D88 image: the file is shorter than one 688-byte image header";
      case "bad_first_disk_size":
        return `no D88 image: the first header gives a disk size of ${file.bad_disk_size}, ` +
               "less than the header's own 688 bytes";
      case "not_d88_file":
        return "not a D88 file: it does not begin with a D88 image header";
      case "past_end":
        return `image ${images - 1} runs ${this.bytes(file.bytes_past_end)} past the end of the ` +
               "file: its last sectors are missing";
      case "not_d88_bytes":
        return `${this.bytes(file.not_d88_bytes)} after the last image ` +
               (file.not_d88_bytes === 1 ? "is" : "are") + " not a D88 image";
      case "image_limit":
        return `only the first 64 images are read: the ${this.bytes(file.unwalked_bytes)} after ` +
               "them are not";
      case "bad_disk_size":
        return `the header at offset ${number(file.walk_end_offset)} gives a disk size of ` +
               `${file.bad_disk_size}, less than a header: reading stops there, and ` +
               `${this.bytes(file.unwalked_bytes)} are not read`;
      default:
        return "the next image would start past offset 2147483647, where reading stops: " +
               `${this.bytes(file.unwalked_bytes)} are not read`;
    }
  },
  pieces: (names) =>
    `${names.join(", ")} look like the pieces of one D88 file, cut by bytes: join them, in this ` +
    "order, into one file, and drop that.",
  // The C++ report words the verdict in English itself.
  verdict: (set) => set.verdict,
  problemFile: {
    unreadable: (name) => `${name} is a folder or cannot be read: drop the D88 files themselves.`,
    zip_too_large: (name) => `${name} is larger than 256 MiB: unpack it, and drop the D88 files.`,
    zip_unreadable: (name) => `${name} is not a zip file that can be read.`,
    zip_without_images: (name) => `${name} holds no .d88 or .d77 file.`,
    zip_too_many_entries: (name) => `${name} holds more than 1,000 entries: only the first 1,000 are looked at.`,
    zip_entries_overlap: (name) => `${name} has entries whose data overlap: those entries are not read.`,
    zip_over_budget: (name) => `${name} unpacks to more than 256 MiB: the images past that are not read.`,
    zip_entry_encrypted: (name) => `${name} is encrypted: unpack it with its password, and drop the D88 file.`,
    zip_entry_too_large: (name) => `${name} is too large to be a D88 image: it is not read.`,
    zip_entry_unreadable: (name) => `${name} cannot be unpacked.`,
  },
  cancel: "Cancel",
  cancelled: "Stopped: the files were not read to the end. Drop files to start again.",
  unpacking: (name, done, total) => `Unpacking ${name}: ${done} of ${total} images…`,
  readingCount: (count) => (count === 1 ? "Reading 1 file…" : `Reading ${number(count)} files…`),
  showAll: (count) => `${number(count)} entries: show them`,
  nothingToRead: "There is no D88 file to read among the files given.",
  failed: (message) => `The files could not be read to the end (${message}). Reload the page to try again.`,
  mapTitle: (label, role) => `Map of ${label} (${role})`,
  mapAxes: "cylinders across, head and sector down; point at a cell, tap it, or move with the arrow keys",
  mapLabel: (label) => `Sector map of ${label}`,
  noSectors: "no sectors",
  legend: {
    planned_whole: "planned, whole",
    planned_bad: "planned, missing or short",
    planned_flagged: "planned, flagged",
    present: "not planned",
    present_flagged: "not planned, flagged",
    none: "no sector",
  },
  cell(cell) {
    const id = `track ${cell.track}: C ${cell.c} H ${cell.h} R ${cell.r} N ${cell.n}`;
    const sector = cell.data_size === null
      ? "no sector with this number"
      : `${this.bytes(cell.data_size)}, FDC status ${hex(cell.status)} (${this.statusName(cell.status)}), ` +
        `deleted mark: ${cell.deleted ? "yes" : "no"}`;
    const file = cell.file ? `in ${cell.file}` : "in no planned file";
    return `${id}; ${sector}; ${file}; ${this.legend[cell.cell]}`;
  },
};

const ja = {
  lang: "ja",
  title: "tavik: D88イメージから6枚組のファイルを切り出す",
  intro:
    "6枚組のD88イメージをここに置いてください: 1つのファイルでも、1枚1ファイルでも、それらの.zipでも" +
    "かまいません。中身を調べ、セットの70個のファイル (DRIVERとMUSファイル) を tavik が書き出すとおりに" +
    "お渡しします。",
  privacy: "ファイルはこのコンピューターの外に出ません: このページの中で読み、送信はしません。",
  switchLanguage: "English",
  switchLanguageLabel: "Show the page in English",
  dropHere: "D88・D77ファイル、またはそれらの.zipをこのページのどこかに置くか、",
  choose: "ファイルを選ぶ",
  reading: "ファイルを読んでいます…",
  order: "読む順のファイル",
  orderNote: "複数のファイルはこの順で1つのセットとして、1つずつ読みます。",
  download: (count) => `${count}個のファイルをダウンロード (.zip)`,
  noZip: "どのファイルにもセットのディスクがないので、zipはありません。",
  filesHeading: "ファイルとイメージ",
  disksHeading: "セットのディスク",
  mapsHeading: "セクタマップ",
  noDisks: "セットのディスクであるイメージはありません。",
  bytes: (n) => `${number(n)}バイト`,
  images: (n) => `イメージ${n}個`,
  columns: ["#", "役割", "オフセット", "ディスクサイズ", "メディア", "書き込み禁止", "トラック", "セクタ", "名前"],
  yes: "はい",
  no: "いいえ",
  diskTitle: (id) =>
    id === 0 ? "ゲームディスク" : id === 5 ? "プログラムディスク" : `ディスク${id}`,
  role(image) {
    switch (image.role) {
      case "game_disk":
      case "data_disk":
      case "program_disk":
        return this.diskTitle(image.disk_id) + (image.replaced_by !== null ? " (置き換え)" : "");
      case "unreadable_header":
        return "なし: ヘッダーを読めません";
      case "no_track_0":
        return "なし: トラック0がありません";
      case "no_id_sector":
        return "なし: C0 H0 R1 N1のセクタがありません";
      case "short_id_sector":
        return "なし: C0 H0 R1 N1のセクタが短すぎます";
      default:
        return `なし: ID ${image.disk_id}`;
    }
  },
  imageOf: (index, file) => (file === null ? `イメージ${index}` : `${file}のイメージ${index}`),
  diskLine(title, label, whole, total, replacedBy) {
    const replaced = replacedBy ? ` (ファイルは${replacedBy}に置き換えられます)` : "";
    return whole === total
      ? `${title}、${label}${replaced}: ${total}個のファイルがすべて完全`
      : `${title}、${label}${replaced}: ${total}個のうち${whole}個が完全`;
  },
  state: { whole: "完全", incomplete: "完全には読み出せません", flagged: "読み取り時のエラーの印があります" },
  fileLine: (name, size, state) => `${name} (${number(size)}バイト): ${state}`,
  flags(sector) {
    const parts = [];
    if (sector.deleted) parts.push("削除データマーク");
    if (sector.status !== null && sector.status !== 0) {
      parts.push(`${this.statusName(sector.status)} (ステータス ${hex(sector.status)})`);
    }
    return parts.join("、");
  },
  problem(sector) {
    if (sector.problem === "missing") {
      return sector.track_absent
        ? `欠落: イメージにトラック${sector.track}がありません`
        : "欠落: このIDのセクタがトラックにありません";
    }
    if (sector.problem === "short") {
      const cut = sector.data_size >= sector.needed ? " (データの途中でファイルが終わっています)" : "";
      const flags = this.flags(sector);
      return `不足: ${sector.needed}バイトのうち${sector.bytes}バイト${cut}` + (flags ? `、${flags}` : "");
    }
    return "エラーの印: " + this.flags(sector);
  },
  sectorLine: (s, r) => `トラック${s.track}、C ${s.c} H ${s.h} ${r}`,
  statusName: (status) => statusNames.ja[status] ?? "不明なステータス",
  note(file, note, images) {
    switch (note) {
      case "empty":
        return "D88イメージがありません: 空のファイルです";
      case "archive":
        return `${file.archive}アーカイブで、D88ファイルではありません: 展開して、中のD88ファイルを置いてください`;
      case "shorter_than_header":
        return "D88イメージがありません: 688バイトのイメージヘッダーより短いファイルです";
      case "bad_first_disk_size":
        return `D88イメージがありません: 最初のヘッダーのディスクサイズ ${file.bad_disk_size} は、` +
               "ヘッダー自身の688バイトより小さい値です";
      case "not_d88_file":
        return "D88ファイルではありません: D88イメージのヘッダーで始まっていません";
      case "past_end":
        return `イメージ${images - 1}はファイルの終わりを${this.bytes(file.bytes_past_end)}越えています: ` +
               "最後のほうのセクタが欠けています";
      case "not_d88_bytes":
        return `最後のイメージの後の${this.bytes(file.not_d88_bytes)}はD88イメージではありません`;
      case "image_limit":
        return `最初の64個のイメージだけを読みます: その後の${this.bytes(file.unwalked_bytes)}は読みません`;
      case "bad_disk_size":
        return `オフセット${number(file.walk_end_offset)}のヘッダーのディスクサイズ ${file.bad_disk_size} は` +
               `ヘッダーより小さいので、そこで読むのをやめます: ${this.bytes(file.unwalked_bytes)}は読みません`;
      default:
        return "次のイメージはオフセット2147483647を越えるので、そこで読むのをやめます: " +
               `${this.bytes(file.unwalked_bytes)}は読みません`;
    }
  },
  pieces: (names) =>
    `${names.join("、")}は1つのD88ファイルをバイト単位で分割したもののようです: この順につなげて` +
    "1つのファイルにし、それを置いてください。",
  verdict(set) {
    if (set.disks_missing.length === 6) {
      return "セットのディスクが見つかりません: 70個のファイルはどれも書き出せません。";
    }
    const parts = [];
    if (set.disks_missing.length === 0 && set.not_whole.length === 0 && set.flagged.length === 0) {
      parts.push("70個のファイルをすべて完全に書き出せます");
    } else {
      parts.push(`70個のファイルのうち${set.files_whole}個を完全に書き出せます`);
    }
    if (set.disks_missing.length > 0) {
      parts.push("見つからないディスク: " + set.disks_missing.map((id) => this.diskTitle(id)).join("、"));
    }
    if (set.not_whole.length > 0) parts.push("完全には読み出せないファイル: " + set.not_whole.join("、"));
    if (set.flagged.length > 0) parts.push("読み取り時のエラーの印があるファイル: " + set.flagged.join("、"));
    if (set.images_replaced > 0) {
      parts.push(`${set.images_replaced}個のイメージのファイルは、後の同じIDのイメージのファイルに置き換えられます`);
    }
    return parts.join("。") + "。";
  },
  problemFile: {
    unreadable: (name) => `${name}はフォルダーか、読めないファイルです: D88ファイルそのものを置いてください。`,
    zip_too_large: (name) => `${name}は256 MiBより大きいzipです: 展開して、D88ファイルを置いてください。`,
    zip_unreadable: (name) => `${name}は読めるzipファイルではありません。`,
    zip_without_images: (name) => `${name}には.d88や.d77のファイルがありません。`,
    zip_too_many_entries: (name) => `${name}には1,000個を超える項目があります: 最初の1,000個だけを調べます。`,
    zip_entries_overlap: (name) => `${name}にはデータが重なっている項目があります: それらの項目は読みません。`,
    zip_over_budget: (name) => `${name}は展開すると256 MiBを超えます: それ以降のイメージは読みません。`,
    zip_entry_encrypted: (name) => `${name}は暗号化されています: パスワードで展開して、D88ファイルを置いてください。`,
    zip_entry_too_large: (name) => `${name}はD88イメージにしては大きすぎるので、読みません。`,
    zip_entry_unreadable: (name) => `${name}は展開できません。`,
  },
  cancel: "中止",
  cancelled: "中止しました: ファイルは最後まで読んでいません。ファイルを置くと、もう一度始めます。",
  unpacking: (name, done, total) => `${name}を展開しています: ${total}個のイメージのうち${done}個…`,
  readingCount: (count) => `${number(count)}個のファイルを読んでいます…`,
  showAll: (count) => `${number(count)}件: 表示する`,
  nothingToRead: "置かれたファイルの中に、読めるD88ファイルがありません。",
  failed: (message) => `ファイルを最後まで読めませんでした (${message})。ページを読み込み直して、もう一度お試しください。`,
  mapTitle: (label, role) => `${label} (${role}) のマップ`,
  mapAxes: "横にシリンダ、縦にヘッドとセクタ。セルを指す、タップする、または矢印キーで動かすと詳しく表示します",
  mapLabel: (label) => `${label}のセクタマップ`,
  noSectors: "セクタがありません",
  legend: {
    planned_whole: "ファイルの一部、完全",
    planned_bad: "ファイルの一部、欠落または不足",
    planned_flagged: "ファイルの一部、エラーの印",
    present: "ファイルに含まれない",
    present_flagged: "ファイルに含まれない、エラーの印",
    none: "セクタなし",
  },
  cell(cell) {
    const id = `トラック${cell.track}: C ${cell.c} H ${cell.h} R ${cell.r} N ${cell.n}`;
    const sector = cell.data_size === null
      ? "この番号のセクタはありません"
      : `${this.bytes(cell.data_size)}、FDCステータス ${hex(cell.status)} (${this.statusName(cell.status)})、` +
        `削除マーク: ${cell.deleted ? "あり" : "なし"}`;
    const file = cell.file ? `${cell.file}の一部` : "どのファイルにも含まれません";
    return `${id}。${sector}。${file}。${this.legend[cell.cell]}`;
  },
};

export const languages = { en, ja };

export function browserLanguage() {
  const preferred = navigator.languages?.[0] ?? navigator.language ?? "en";
  return preferred.toLowerCase().startsWith("ja") ? "ja" : "en";
}
