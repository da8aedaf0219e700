#!/usr/bin/env bash
# Re-creates assets/fonts from the npm registry.
#
# The bundled families are the static TTFs published in the
# @expo-google-fonts/* packages. Versions are pinned so a re-run yields the
# very same bytes; the SHA-256 list at the bottom guards that. Not part of the
# build: run it by hand after changing the table below, then review the diff.
#
# Needs: npm, tar, sha256sum.
# Usage: tools/fetch-fonts.sh [--no-verify]
set -euo pipefail

self="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")"
repo_root="$(dirname "$(dirname "$self")")"
dest="$repo_root/assets/fonts"
verify=1
[[ "${1:-}" == "--no-verify" ]] && verify=0

# folder | npm package | version | file prefix in the package | faces | licence name
# Faces use the package's folder names: 400Regular, 400Regular_Italic,
# 700Bold, 700Bold_Italic. Each face is <face>/<prefix>_<face>.ttf in the
# package; the package's LICENSE_FONT is the font licence (its LICENSE file
# covers only the package's JavaScript and is not copied).
families=(
  "eb_garamond|@expo-google-fonts/eb-garamond|0.4.3|EBGaramond|400Regular 400Regular_Italic 700Bold 700Bold_Italic|OFL.txt"
  "lora|@expo-google-fonts/lora|0.4.2|Lora|400Regular 400Regular_Italic 700Bold 700Bold_Italic|OFL.txt"
  "libre_baskerville|@expo-google-fonts/libre-baskerville|0.4.3|LibreBaskerville|400Regular 400Regular_Italic 700Bold 700Bold_Italic|OFL.txt"
  "crimson_text|@expo-google-fonts/crimson-text|0.4.0|CrimsonText|400Regular 400Regular_Italic 700Bold 700Bold_Italic|OFL.txt"
  "merriweather|@expo-google-fonts/merriweather|0.4.2|Merriweather|400Regular 400Regular_Italic 700Bold 700Bold_Italic|OFL.txt"
  "source_serif_4|@expo-google-fonts/source-serif-4|0.4.1|SourceSerif4|400Regular 400Regular_Italic 700Bold 700Bold_Italic|OFL.txt"
  "noto_serif|@expo-google-fonts/noto-serif|0.4.2|NotoSerif|400Regular 400Regular_Italic 700Bold 700Bold_Italic|OFL.txt"
  "inter|@expo-google-fonts/inter|0.4.2|Inter|400Regular 400Regular_Italic 700Bold 700Bold_Italic|OFL.txt"
  # Roboto 3.x (roboto-classic) is under the OFL, not Apache, per its name table.
  "roboto|@expo-google-fonts/roboto|0.4.3|Roboto|400Regular 400Regular_Italic 700Bold 700Bold_Italic|OFL.txt"
  "open_sans|@expo-google-fonts/open-sans|0.4.2|OpenSans|400Regular 400Regular_Italic 700Bold 700Bold_Italic|OFL.txt"
  "cinzel|@expo-google-fonts/cinzel|0.4.2|Cinzel|400Regular 700Bold|OFL.txt"
  "playfair_display|@expo-google-fonts/playfair-display|0.4.2|PlayfairDisplay|400Regular 400Regular_Italic 700Bold 700Bold_Italic|OFL.txt"
  "bebas_neue|@expo-google-fonts/bebas-neue|0.4.1|BebasNeue|400Regular|OFL.txt"
  "abril_fatface|@expo-google-fonts/abril-fatface|0.4.1|AbrilFatface|400Regular|OFL.txt"
  "great_vibes|@expo-google-fonts/great-vibes|0.4.1|GreatVibes|400Regular|OFL.txt"
  "pacifico|@expo-google-fonts/pacifico|0.4.1|Pacifico|400Regular|OFL.txt"
  "caveat|@expo-google-fonts/caveat|0.4.2|Caveat|400Regular 700Bold|OFL.txt"
  "permanent_marker|@expo-google-fonts/permanent-marker|0.4.0|PermanentMarker|400Regular|LICENSE.txt"
  "fredericka_the_great|@expo-google-fonts/fredericka-the-great|0.4.1|FrederickatheGreat|400Regular|OFL.txt"
  "bungee|@expo-google-fonts/bungee|0.4.1|Bungee|400Regular|OFL.txt"
)

# Package face folder -> style suffix of the file we ship.
face_suffix() {
  case "$1" in
    400Regular) echo Regular ;;
    400Regular_Italic) echo Italic ;;
    700Bold) echo Bold ;;
    700Bold_Italic) echo BoldItalic ;;
    *) echo "unknown face '$1'" >&2; return 1 ;;
  esac
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
staged="$work/fonts"
mkdir -p "$staged"

for row in "${families[@]}"; do
  IFS='|' read -r folder pkg version prefix faces licence <<<"$row"
  echo "fetching $pkg@$version" >&2
  pack_dir="$work/pack/$folder"
  mkdir -p "$pack_dir"
  tarball="$(cd "$pack_dir" && npm pack --silent "$pkg@$version" | tail -n 1)"
  tar -xzf "$pack_dir/$tarball" -C "$pack_dir"
  src="$pack_dir/package"

  mkdir -p "$staged/$folder"
  for face in $faces; do
    file="$src/$face/${prefix}_${face}.ttf"
    [[ -f "$file" ]] || { echo "missing $face in $pkg@$version" >&2; exit 1; }
    cp "$file" "$staged/$folder/$prefix-$(face_suffix "$face").ttf"
  done
  [[ -f "$src/LICENSE_FONT" ]] || { echo "no LICENSE_FONT in $pkg@$version" >&2; exit 1; }
  cp "$src/LICENSE_FONT" "$staged/$folder/$licence"
done

if (( verify )); then
  (cd "$staged" && sed -n '/^# BEGIN SHA256$/,/^# END SHA256$/p' "$self" \
     | grep -v '^#' | sha256sum --quiet -c -) \
    || { echo "checksums differ from the recorded ones; re-run with --no-verify and update them" >&2; exit 1; }
fi

rm -rf "$dest"
mkdir -p "$(dirname "$dest")"
cp -r "$staged" "$dest"
echo "wrote $dest ($(du -sh "$dest" | cut -f1))" >&2
exit 0

# Checksums of the shipped files, relative to assets/fonts
# (regenerate with: cd assets/fonts && find . -type f | sort | xargs sha256sum).
# BEGIN SHA256
583d89b4dee24140d8c2228b55a5b71668c172c06ee2a7c71e1d1892b2eb01d7  ./abril_fatface/AbrilFatface-Regular.ttf
aba8997e16b1e3888c6e855ba883c70d96bd4375bff8cb9c7ce0f097200f74b8  ./abril_fatface/OFL.txt
830ea186acffc2316ed1a4e42319246ba3b46b04e33a211079249bf901193f04  ./bebas_neue/BebasNeue-Regular.ttf
72082f6cb4d04be2ecf7cc7d9e1e7d73787f0af8a5a278a47cade70c16b78341  ./bebas_neue/OFL.txt
b90c3ca443713b070cb1dec6a3bb1ef7572c2b565c431d9a85d74bbfa07e24cc  ./bungee/Bungee-Regular.ttf
d5787a50dde5be6c6daecab9ed459939b1bc37cff0d0e00257eaf1ec2cf4c16c  ./bungee/OFL.txt
b42cc772f3528d9150c29d6051e2ed3fd472ad4e584c73fe1500ee628d6b1ac0  ./caveat/Caveat-Bold.ttf
271ee7c4a60b1be2ba13a66990e7475c76c982ac6e906c9db25139976282f6b8  ./caveat/Caveat-Regular.ttf
1f9d81d094273d82f3898a1ee8b598a717d050ecbf5ff7bede105b704880157b  ./caveat/OFL.txt
f606ab3a8a0a75863022676ea496478bb0f4d520ae8c40b6050df3d6dbffad20  ./cinzel/Cinzel-Bold.ttf
6e67a440d19a22e7a14631e7fb8efb71cdf43fde8adf040b7935ac2b38519ab0  ./cinzel/Cinzel-Regular.ttf
f2b3029aba64c378bf0963b62945eee15e564fe4330b934c8f2eb058282b5e83  ./cinzel/OFL.txt
b709fbd149aab05a7339ad26c142294a525ee622d0a0a11122e62a03879965c5  ./crimson_text/CrimsonText-Bold.ttf
ec16a1584975f309367516323a4ada60d859321a869420269d137c58e80fdb26  ./crimson_text/CrimsonText-BoldItalic.ttf
39e05588f475a3f754f452c3ab1079902f990dca0c7ab912c93efa986189fbb7  ./crimson_text/CrimsonText-Italic.ttf
7f8659a752e5daf18d667979b6308415663da22301827dc30ad384a6b03311a1  ./crimson_text/CrimsonText-Regular.ttf
50fd67cddc097377a5c871e8452b778bc5aedfa3480a705cb27c5e3a078218df  ./crimson_text/OFL.txt
8bb7f13020d522de1c441da0a76f05843b74d788c1b16a933af3be4880782d17  ./eb_garamond/EBGaramond-Bold.ttf
0030bda44f15b85f5adee17dc25cb5948c547ecf7f6d06e10723b406cd15a472  ./eb_garamond/EBGaramond-BoldItalic.ttf
228da33df456ec4e0a149f33cfc2264d5bd500bdfcf55ee36710ca8df923cbd6  ./eb_garamond/EBGaramond-Italic.ttf
d5baed6e48bf4c99a770e6edc86ddaf67942bb1850491ed54f94d5c2c213531e  ./eb_garamond/EBGaramond-Regular.ttf
0985066662eb755ed3683ae5482a81a9195b49ce3f7e165cc2388b3dbece7dd7  ./eb_garamond/OFL.txt
5a98e88eaa06288c4c55df2e85d611fff36c23dee770c9babcba12bef922676a  ./fredericka_the_great/FrederickatheGreat-Regular.ttf
f8e2b58dd7a8c8e21e5d744b45876bce7e010a647c071c1ed42ff0e618d4ea59  ./fredericka_the_great/OFL.txt
8671b4332bff26a2ca32c7388a2929320e0ade036e460bd76cd1a22abbd4d5b4  ./great_vibes/GreatVibes-Regular.ttf
61093a21f5e63dedf54222b3c09997e54c0fe43e3851d21386e02ddcbc246d49  ./great_vibes/OFL.txt
fbe825cbfc749317f57a1433d3905aa9d3f388732fd29b8e8a36f34845e3bc3e  ./inter/Inter-Bold.ttf
bcc655acbd25f44eed4894f3c65f836503476db411c540d8dd5b616ef60c1825  ./inter/Inter-BoldItalic.ttf
c8c09e4bd08de7b901b4561f16ce9bb1ab3ffa420cfaef9f2a40286e14300e75  ./inter/Inter-Italic.ttf
a414b48aa577ef2c62ebb135341ddeef33ee26a4f5dc9f787f93c1aab08ebb50  ./inter/Inter-Regular.ttf
5b9321a4298cfeb6b34354164a1c3afc3db114569984c502b9b35d988fd58c57  ./inter/OFL.txt
4971f68cac405d51a27d29e248b58cd5f75019f9195278d86d65c940daa943e9  ./libre_baskerville/LibreBaskerville-Bold.ttf
70921378f96773f5db31aa14bc2c8e5e93b24a62ebffb10d9d4a341595456630  ./libre_baskerville/LibreBaskerville-BoldItalic.ttf
78c7f012db8d0cba88f63ee7445bb274f9f2ee99c37da5080ffb971e683b27ea  ./libre_baskerville/LibreBaskerville-Italic.ttf
b93dfb2ec674ef59fd9a1b47498a8d1db498bb9e64ed22a96f8071082e3d6add  ./libre_baskerville/LibreBaskerville-Regular.ttf
3624eddd4c8f8a908130a417ae7cd089c9da69899c4e0ca1a5217d0a6fae16fd  ./libre_baskerville/OFL.txt
7d74015e950c2fb66519c7295b8155621d22200ae2ca2a4c6b43ce3c490cac87  ./lora/Lora-Bold.ttf
152f87e71f5ddb60d5c57ecd9132807c947e65c42977193c9164e7c5a6690081  ./lora/Lora-BoldItalic.ttf
be627e595184e8afe521f08da0607eee613f1997d423bc8dadc5798995581377  ./lora/Lora-Italic.ttf
7ed00e7c9cdf16ab7e2fd2361fe45d4f0b61263cd60aae398b27b7ee08108827  ./lora/Lora-Regular.ttf
1d9a970809ac804b582a6ce7f0ebc4e7fefcbfd7ff6299cad35ee656a21be716  ./lora/OFL.txt
d9587d1266fb18da859f44a0ada7bdc5e7cb68af29ea87aa7caab2607cd74579  ./merriweather/Merriweather-Bold.ttf
7edc04d596294242b71a01369f7e57da772247a30bbd77f27db215c4da93f231  ./merriweather/Merriweather-BoldItalic.ttf
49e68975bce0f7b11c3836f1b63d06e9c3eecfc3d7ebf7b0724c6680a3b2f425  ./merriweather/Merriweather-Italic.ttf
f1541057f1765ffa5ee7eb873f01bec1dd2238c85a8b1602c462fd8eda92b6df  ./merriweather/Merriweather-Regular.ttf
715bd349bfa6116f99e351e1548321dcfa25b91df65502d22ca8d624557697d2  ./merriweather/OFL.txt
1b941681106aae26ead3a24c6f15b51f994b1b26adce8742a37ce96648f0fe0a  ./noto_serif/NotoSerif-Bold.ttf
2400339667ad2701320aa671e337d1632731e56b397564afe14e981124b899c6  ./noto_serif/NotoSerif-BoldItalic.ttf
15d5f8050fc1f142545e7a26a50bd07a0434eca535d4d98aad9d5e8f03741e43  ./noto_serif/NotoSerif-Italic.ttf
a7e8ea1ab7e7d368b001c892d6148325fffc849a46e030e55e1bdc597bbe939d  ./noto_serif/NotoSerif-Regular.ttf
cee9892f9f0cc8fe882c9e9537ee6a89621d86ee7ceaf70b02e2b2b1c25c061a  ./noto_serif/OFL.txt
fbbbcfef55318de350562559b671360de6d597112ecc5c73881b05092db89602  ./open_sans/OFL.txt
5f4c6f0c6beae94863a099a7a538059c480f91587f1abffc06552e9fa3a44f40  ./open_sans/OpenSans-Bold.ttf
c7e0a936ff0f08b6726cf205126a5e6dd6ae1340111325f7e86cbba1408e82d7  ./open_sans/OpenSans-BoldItalic.ttf
dd74eb2d271b57ef5c382a97403818715bfb6b1d53d7fa6da9c88336763651fb  ./open_sans/OpenSans-Italic.ttf
33e93bec67d91c396876db50694213802a39e43a911bb5c22322f0dbdf4d5e43  ./open_sans/OpenSans-Regular.ttf
a47e5daeda73568969395c656823102678f2eefb0d7d7ecb47aac4cc17e42204  ./pacifico/OFL.txt
4dac9db3fa9ca072f7861fd916bf04bdceac6069d0f3a886f5e523d922e918f1  ./pacifico/Pacifico-Regular.ttf
cfc7749b96f63bd31c3c42b5c471bf756814053e847c10f3eb003417bc523d30  ./permanent_marker/LICENSE.txt
4a613a4e0a67ad9c48ee6bbf664a59f73450069ad27c08d4ed21e1b9b1893590  ./permanent_marker/PermanentMarker-Regular.ttf
566be814f8e96e93dfa16101331557eb6b5467e9e03f627c0910fe93ca12300e  ./playfair_display/OFL.txt
4f3b87b5aa297eed5e5a48dbd9941356ca0313d4725b02c29a298cb042b7b31b  ./playfair_display/PlayfairDisplay-Bold.ttf
db5737059ff617317aca97e9e35730f8933a2e187c75bbe2deaf45c4d72f5b1d  ./playfair_display/PlayfairDisplay-BoldItalic.ttf
40a6afa92220254c2c426ccef129d3615dd19e4c591fbfa997e5f28ebba8302c  ./playfair_display/PlayfairDisplay-Italic.ttf
861f838d481d28cbbd4793e45dc02f01d04c81e06ed98ab2779ca152ace9f27b  ./playfair_display/PlayfairDisplay-Regular.ttf
061402327a96aadb0bfb694a960ed289ecd38d383e396243831ab81feb109c41  ./roboto/OFL.txt
4aaf8c5b661a386998c2e70cf2b87e2440f5404e0b8fd81164f0413fb3435ec6  ./roboto/Roboto-Bold.ttf
c6a5e7c224d3bf6698e5d3c124f0f0220cad20d5d413920447a96f033a0292ee  ./roboto/Roboto-BoldItalic.ttf
6a372c348dc20c246b92d60b9bda3c0a9ffedc129790ed3f31faf89daa99d793  ./roboto/Roboto-Italic.ttf
15256405ecb0d880678833a582760efad538ab2932318b52c8105b267d159459  ./roboto/Roboto-Regular.ttf
5f94c3fd3a23131a417ab5a0c8452de57e70c3cfb9f604d88241f7065ebf9fd9  ./source_serif_4/OFL.txt
162a20188bb5c72582b77ca1c3a03480b743695b1c3c04dd0d79ead4e74f4533  ./source_serif_4/SourceSerif4-Bold.ttf
e22a3787d4ee1fe51b331b4bcb342fcb4451424065e862e5569c5fd8c8706554  ./source_serif_4/SourceSerif4-BoldItalic.ttf
8abc06ebcf3a84d6e18763fad2fd237c9149104f16963f459c8763390048aff2  ./source_serif_4/SourceSerif4-Italic.ttf
d47da11c5f55f031d9ec54c3172865d76009b2cbab5c706dfa73866b00096639  ./source_serif_4/SourceSerif4-Regular.ttf
# END SHA256
