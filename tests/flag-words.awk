# A fake spell checker of the list protocol: lists the words of the lines
# that open the text ("@word"), then for each line sent the blank-separated
# words of the variable `words` that it holds, and the made-up word that
# ends it, if any.
BEGIN {
  n = split(words, list, " ")
  for (i = 1; i <= n; i++) {
    flag[list[i]] = 1
  }
}
/^@/ { print substr($0, 2); next }
{
  last = NF
  if ($NF == "xqzvjk" || $NF == "zvjxqk") {
    last = NF - 1
  }
  for (i = 2; i <= last; i++) {
    if ($i in flag) {
      print $i
    }
  }
  if (last < NF) {
    print $NF
  }
}
