# A fake spell checker of the list protocol: lists the words of the lines
# that open the text ("@word"), then for each line sent the blank-separated
# words of the variable `words` that it holds, and the word that ends it.
BEGIN {
  n = split(words, list, " ")
  for (i = 1; i <= n; i++) {
    flag[list[i]] = 1
  }
}
/^@/ { print substr($0, 2); next }
{
  for (i = 2; i < NF; i++) {
    if ($i in flag) {
      print $i
    }
  }
  print $NF
}
